// Corrupt ".Z" streams end with a status, never with a write outside the tables.
// Run under AddressSanitizer in one build to see that.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "PressTestSupport.h"
#include "TempDir.h"
#include "press.h"

namespace {

// A block-mode 16-bit stream of 9-bit codes; every group but the last is padded to
// its 9 bytes, as after a clear code.
std::string packGroups(const std::vector<std::vector<int>>& groups) {
  std::string out("\x1f\x9d\x90", 3);
  for (size_t g = 0; g < groups.size(); ++g) {
    unsigned char bytes[9] = {};
    int offset = 0;
    for (int code : groups[g]) {
      for (int k = 0; k < 9; ++k)
        if ((code >> k) & 1) bytes[(offset + k) >> 3] |= 1 << ((offset + k) & 7);
      offset += 9;
    }
    int count = g + 1 < groups.size() ? 9 : (offset + 7) / 8;
    out.append(reinterpret_cast<char*>(bytes), count);
  }
  return out;
}

TEST(LzwCorrupt, CorruptStreamsEndWithTheirStatus) {
  struct Case {
    const char* name;
    std::string stream;
    int status;
  } cases[] = {
      {"valid", packGroups({{97, 98, 257, 258}}), 0},
      {"code above free_ent", packGroups({{97, 98, 300}}), PR_CORRUPT},
      {"first code 256", packGroups({{256, 97}}), PR_CORRUPT},
      {"first code 300", packGroups({{300}}), PR_CORRUPT},
      // After the clear, entry 256 takes the old code 259 as prefix; 257 is rewritten
      // to point at 256 while 259 still points at 257: code 258 then chains
      // 257 -> 256 -> 259 -> 257 ... for ever, and only the stack bound stops it.
      {"prefix cycle through the cleared table",
       packGroups({{97, 98, 257, 258, 259, 256}, {256, 257, 258}}), PR_CORRUPT},
  };
  for (const Case& c : cases) {
    presstest::Result result = presstest::unpressBytes(c.stream, "UCMP");
    EXPECT_EQ(result.status, c.status) << c.name;
    if (c.status == PR_CORRUPT) {
      EXPECT_STREQ(pr_msg, "Error: Compressed data is corrupt.");
    }
  }
  EXPECT_EQ(presstest::unpressBytes(packGroups({{97, 98, 257, 258}}), "UCMP").bytes, "ababba");
}

TEST(LzwCorrupt, CutStreamGivesAPrefixOfTheData) {
  testsupport::TempDir dir("pressL");
  std::string input = presstest::sampleText(100000);
  testsupport::writeFile(dir / "t", input);
  ASSERT_EQ(presstest::runToFile({"/usr/bin/compress", "-c", dir / "t"}, dir / "t.Z"), 0);
  std::string coded = testsupport::readFile(dir / "t.Z");
  for (size_t cut : {size_t{4}, size_t{100}, coded.size() / 2, coded.size() - 1}) {
    presstest::Result result = presstest::unpressBytes(coded.substr(0, cut), "UCMP");
    EXPECT_EQ(result.status, 0) << cut;
    EXPECT_LT(result.bytes.size(), input.size());
    EXPECT_TRUE(result.bytes == input.substr(0, result.bytes.size())) << cut;
  }
}

TEST(LzwCorrupt, RandomCodesAfterAValidHeaderNeverEscapeTheTables) {
  std::mt19937 generator(11);
  for (int round = 0; round < 300; ++round) {
    std::string stream("\x1f\x9d", 2);
    // Odd rounds in block mode, even ones without it at widths 9 to 16.
    stream += static_cast<char>(round % 2 ? 0x90 : 9 + round % 8);
    stream += presstest::randomBytes(64 + generator() % 4000, round);
    int status = presstest::unpressBytes(stream, "UCMP").status;
    EXPECT_TRUE(status == 0 || status == PR_CORRUPT) << round << ": " << status;
  }
}

}  // namespace
