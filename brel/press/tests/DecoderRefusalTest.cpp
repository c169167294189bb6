// Damaged streams: the decoders refuse what the Debian tools refuse (ncompress for
// ".Z", gzip for gzip; a gzip warning with exit 2 counts as a refusal) and accept
// what they accept.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Files.h"
#include "PressTestSupport.h"
#include "TempDir.h"
#include "press.h"

namespace {

// The oracle's verdict on the bytes: true when it exits non-zero.
bool oracleRefuses(const testsupport::TempDir& dir, const std::string& bytes,
                   const std::string& program) {
  testsupport::writeFile(dir / "in", bytes);
  return presstest::runToFile({program, "-dc", dir / "in"}, dir / "out") != 0;
}

TEST(DecoderRefusal, GzipTrailingBytesAsGzipJudgesThem) {
  testsupport::TempDir dir("pressR");
  testsupport::writeFile(dir / "plain", presstest::sampleText(30000));
  ASSERT_EQ(presstest::runToFile({"/usr/bin/gzip", "-c", dir / "plain"}, dir / "m.gz"), 0);
  const std::string member = testsupport::readFile(dir / "m.gz");
  struct Case {
    const char* name;
    std::string trailer;
  } cases[] = {
      {"nothing", ""},
      {"zero padding", std::string(512, '\0')},
      {"a second member", member},
      {"one letter", "x"},
      {"text", "garbage"},
      {"zeros then text", std::string("\0\0\0junk", 7)},
      {"a lone magic byte", "\x1f"},
      {"magic then junk", "\x1fzz"},
      {"a cut second member", member.substr(0, 20)},
  };
  for (const Case& c : cases) {
    std::string stream = member + c.trailer;
    bool refuses = oracleRefuses(dir, stream, "/usr/bin/gzip");
    presstest::Result result = presstest::unpressBytes(stream, "GZIP");
    EXPECT_EQ(result.status, refuses ? PR_GZIP_ERROR : 0) << c.name << ": " << pr_msg;
  }
}

// Headers whose maximum width is outside 9-16 or that set reserved bits, followed
// by 1-3 code bytes: the decoder's verdict is ncompress's.
TEST(DecoderRefusal, LzwOddWidthsAsNcompressJudgesThem) {
  testsupport::TempDir dir("pressR");
  std::mt19937 generator(44);
  const int flags[] = {0x00, 0x01, 0x08, 0x88, 0x11, 0x1f, 0x91, 0x9f, 0x30, 0xe0, 0x70};
  for (int flag : flags) {
    for (int round = 0; round < 12; ++round) {
      std::string stream("\x1f\x9d", 2);
      stream += static_cast<char>(flag);
      stream += presstest::randomBytes(1 + generator() % 3, generator());
      bool refuses = oracleRefuses(dir, stream, "/usr/bin/compress");
      int status = presstest::unpressBytes(stream, "UCMP").status;
      EXPECT_EQ(status < 0, refuses) << "flags " << flag << " round " << round << ": " << status;
      EXPECT_TRUE(status == 0 || status == PR_CORRUPT || status == PR_MAX_BITS) << status;
    }
  }
}

}  // namespace
