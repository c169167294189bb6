// The ".Z" coder against the Debian compress/uncompress and gzip as oracles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <random>
#include <utility>

#include "ChildProcess.h"
#include "Files.h"
#include "PressTestSupport.h"
#include "TempDir.h"
#include "press.h"
#include "uxState.h"

using presstest::pressBytes;
using presstest::randomBytes;
using presstest::runToFile;
using presstest::sampleText;
using presstest::unpressBytes;

namespace {

const std::string HEADER_16 = std::string("\x1f\x9d\x90", 3);

TEST(LzwCoder, OurStreamsDecodeWithUncompressAndGzip) {
  testsupport::TempDir dir("pressL");
  std::string run(70000, 'a');
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {{"one byte", "x"},
               {"text", sampleText(300000)},
               {"random", randomBytes(1 << 20, 1)},
               {"one long run", run},
               {"text then random", sampleText(200000) + randomBytes(300000, 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presstest::Result coded = pressBytes(c.input, "UCMP");
    ASSERT_EQ(coded.status, 0) << pr_msg;
    EXPECT_EQ(coded.bytes.substr(0, 3), HEADER_16);
    testsupport::writeFile(dir / "in.Z", coded.bytes);
    ASSERT_EQ(runToFile({"/usr/bin/uncompress", "-c", dir / "in.Z"}, dir / "out1"), 0);
    EXPECT_TRUE(testsupport::readFile(dir / "out1") == c.input);
    ASSERT_EQ(runToFile({"/usr/bin/gzip", "-dc", dir / "in.Z"}, dir / "out2"), 0);
    EXPECT_TRUE(testsupport::readFile(dir / "out2") == c.input);
    presstest::Result back = unpressBytes(coded.bytes, "UCMP");
    EXPECT_EQ(back.status, 0) << pr_msg;
    EXPECT_TRUE(back.bytes == c.input);
  }
}

// The encoder sets clear_flg while it writes the group that ends with the clear code.
std::string collected;
int clearGroups = 0;
int collectingSink(unsigned char* buffer, int length) {
  if (ux.clear_flg) ++clearGroups;
  collected.append(reinterpret_cast<char*>(buffer), length);
  return 0;
}

TEST(LzwCoder, RandomMegabyteEmitsClearCodesOnceTheTableIsFull) {
  std::string input = randomBytes(1 << 20, 3);
  press_set_in_buffer(reinterpret_cast<unsigned char*>(input.data()),
                      static_cast<int>(input.size()));
  collected.clear();
  clearGroups = 0;
  ASSERT_EQ(ux_comp(press_buffer_in, collectingSink), 0);
  EXPECT_GT(clearGroups, 0);
  presstest::Result back = unpressBytes(collected, "UCMP");
  EXPECT_EQ(back.status, 0);
  EXPECT_TRUE(back.bytes == input);
}

TEST(LzwCoder, DecodesCompressOutputOfEveryWidthFromTenToSixteen) {
  testsupport::TempDir dir("pressL");
  std::string input = sampleText(400000) + randomBytes(200000, 4) + sampleText(100000);
  testsupport::writeFile(dir / "data", input);
  for (int bits = 10; bits <= 16; ++bits) {
    SCOPED_TRACE(bits);
    std::string out = dir / ("data.b" + std::to_string(bits));
    ASSERT_EQ(
        runToFile({"/usr/bin/compress", "-b" + std::to_string(bits), "-c", dir / "data"}, out), 0);
    std::string coded = testsupport::readFile(out);
    EXPECT_EQ(static_cast<unsigned char>(coded[2]), 0x80 | bits);
    presstest::Result back = unpressBytes(coded, "UCMP");
    EXPECT_EQ(back.status, 0) << pr_msg;
    EXPECT_TRUE(back.bytes == input);
  }
}

// A plain LZW encoder without block mode (flags 0x10): table codes from 256 on and
// no clear code, in the same groups of n_bits bytes.
std::string encodeWithoutBlockMode(const std::string& input) {
  std::string out("\x1f\x9d\x10", 3);
  unsigned char group[16] = {};
  int offset = 0, nBits = 9;
  long maxcode = 511, freeEnt = 256;
  auto put = [&](long code) {
    for (int k = 0; k < nBits; ++k)
      if ((code >> k) & 1) group[(offset + k) >> 3] |= 1 << ((offset + k) & 7);
    offset += nBits;
    if (offset == 8 * nBits) {
      out.append(reinterpret_cast<char*>(group), nBits);
      std::fill(group, group + 16, 0);
      offset = 0;
    }
    if (freeEnt > maxcode) {
      if (offset > 0) out.append(reinterpret_cast<char*>(group), nBits);
      std::fill(group, group + 16, 0);
      offset = 0;
      ++nBits;
      maxcode = nBits == 16 ? 65536 : (1L << nBits) - 1;
    }
  };
  std::map<std::pair<long, int>, long> table;
  long ent = static_cast<unsigned char>(input[0]);
  for (size_t k = 1; k < input.size(); ++k) {
    int c = static_cast<unsigned char>(input[k]);
    auto found = table.find({ent, c});
    if (found != table.end()) {
      ent = found->second;
      continue;
    }
    put(ent);
    if (freeEnt < 65536) table[{ent, c}] = freeEnt++;
    ent = c;
  }
  put(ent);
  if (offset > 0) out.append(reinterpret_cast<char*>(group), (offset + 7) / 8);
  return out;
}

TEST(LzwCoder, DecodesAStreamWithoutBlockMode) {
  testsupport::TempDir dir("pressL");
  std::string input = sampleText(150000);
  std::string coded = encodeWithoutBlockMode(input);
  // The oracle confirms the test's encoder.
  testsupport::writeFile(dir / "nb.Z", coded);
  ASSERT_EQ(runToFile({"/usr/bin/uncompress", "-c", dir / "nb.Z"}, dir / "nb"), 0);
  ASSERT_TRUE(testsupport::readFile(dir / "nb") == input);
  presstest::Result back = unpressBytes(coded, "UCMP");
  EXPECT_EQ(back.status, 0) << pr_msg;
  EXPECT_TRUE(back.bytes == input);
}

// 16-bit big-endian counts near zero: many zero bytes, and "\0\0" pairs among them.
std::string faintImage(size_t pixels, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(40.0, 30.0);
  std::string bytes;
  for (size_t k = 0; k < pixels; ++k) {
    int value = std::max(0, static_cast<int>(noise(generator)));
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xff);
  }
  return bytes;
}

// A source and a sink that are not the library's own: a byte per call from and to
// the strings.
std::string plainInput;
size_t plainPos = 0;
int plainSource(unsigned char* buffer, int length) {
  if (plainPos >= plainInput.size()) return PR_END_OF_INPUT;
  int count = std::min<int>(length, static_cast<int>(plainInput.size() - plainPos));
  memcpy(buffer, plainInput.data() + plainPos, count);
  plainPos += count;
  return count;
}
std::string plainOutput;
int plainSink(unsigned char* buffer, int length) {
  plainOutput.append(reinterpret_cast<char*>(buffer), length);
  return 0;
}

enum class Road { Buffers, Files, Plain };

// The method from input to its output over the given source and sink.
presstest::Result runRoad(Road road, bool compress, const std::string& input,
                          const testsupport::TempDir& dir) {
  if (road == Road::Buffers) {
    return compress ? pressBytes(input, "UCMP") : unpressBytes(input, "UCMP");
  }
  if (road == Road::Plain) {
    plainInput = input;
    plainPos = 0;
    plainOutput.clear();
    int status =
        compress ? press(plainSource, plainSink, "UCMP") : unpress(plainSource, plainSink, "UCMP");
    return {status, plainOutput};
  }
  testsupport::writeFile(dir / "road.in", input);
  int in = open((dir / "road.in").c_str(), O_RDONLY);
  int out = open((dir / "road.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  press_set_files(in, out);
  int status = compress ? press(press_file_in, press_file_out, "UCMP")
                        : unpress(press_file_in, press_file_out, "UCMP");
  close(in);
  close(out);
  return {status, testsupport::readFile(dir / "road.out")};
}

// The streams the encoder has always written for these inputs (their CRC-32 and
// size), whichever source and sink it runs over; and the decoder gives them back.
TEST(LzwCoder, StreamsStayTheSameOverEverySourceAndSink) {
  testsupport::TempDir dir("pressL");
  struct Case {
    const char* name;
    std::string input;
    uint32_t crc;
    size_t size;
  } cases[] = {
      {"text", sampleText(600000), 0xc85925e9u, 93405},
      {"faint image", faintImage(700000, 8), 0x9beaad6au, 722319},
      {"random", randomBytes(1 << 20, 9), 0x502f0891u, 1351127},
      // A new pair's probe ends at the entry 0 (the pair of two zero bytes, off its
      // first slot) and takes its slot: the zeros then find that pair gone.
      {"zeros after a lost pair", randomBytes(100000, 2) + std::string(20000, '\0'), 0xf5d69d85u,
       175755},
      {"mixed",
       faintImage(200000, 10) + std::string(100000, '\0') + sampleText(200000) +
           randomBytes(300000, 11) + faintImage(300000, 12),
       0x7b9c51b9u, 1075421},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Road road : {Road::Buffers, Road::Files, Road::Plain}) {
      SCOPED_TRACE(static_cast<int>(road));
      presstest::Result coded = runRoad(road, true, c.input, dir);
      ASSERT_EQ(coded.status, 0) << pr_msg;
      uint32_t crc = static_cast<uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(coded.bytes.data()), coded.bytes.size()));
      EXPECT_EQ(crc, c.crc) << std::hex << crc;
      EXPECT_EQ(coded.bytes.size(), c.size);
      presstest::Result back = runRoad(road, false, coded.bytes, dir);
      EXPECT_EQ(back.status, 0) << pr_msg;
      EXPECT_TRUE(back.bytes == c.input);
    }
  }
}

// A sink that fails at its n-th call.
int sinkCalls = 0;
int failAtCall = 0;
int failingSink(unsigned char*, int) { return ++sinkCalls == failAtCall ? PR_OUTPUT_FILE : 0; }

// Where a sink fails, the encoder stops with its status having read from the buffer
// source what a source called for every byte gives.
TEST(LzwCoder, AFailingSinkLeavesTheBufferSourceWhereACallPerByteWould) {
  std::string input = sampleText(100000) + randomBytes(50000, 13);
  for (int call : {1, 3, 40, 2000}) {
    SCOPED_TRACE(call);
    plainInput = input;
    plainPos = 0;
    sinkCalls = 0;
    failAtCall = call;
    EXPECT_EQ(ux_comp(plainSource, failingSink), PR_OUTPUT_FILE);
    press_set_in_buffer(reinterpret_cast<unsigned char*>(input.data()),
                        static_cast<int>(input.size()));
    sinkCalls = 0;
    EXPECT_EQ(ux_comp(press_buffer_in, failingSink), PR_OUTPUT_FILE);
    EXPECT_EQ(static_cast<size_t>(local_press.lp_in_buf_pos), plainPos);
  }
}

TEST(LzwCoder, HeaderCases) {
  presstest::Result empty = pressBytes("", "UCMP");
  EXPECT_EQ(empty.status, PR_END_OF_INPUT);
  EXPECT_EQ(empty.bytes, HEADER_16);

  struct Case {
    std::string stream;
    int status;
  } cases[] = {
      {HEADER_16, 0},                                 // no codes: nothing, success
      {std::string("\x1f\x9d\x91", 3), PR_MAX_BITS},  // 17 bits
      {std::string("\x1f\x8b\x08", 3), PR_NOT_COMPRESSED},
      {std::string("\x1f", 1), PR_NOT_COMPRESSED},
      {"", PR_NOT_COMPRESSED},
  };
  for (const Case& c : cases) {
    presstest::Result result = unpressBytes(c.stream, "UCMP");
    EXPECT_EQ(result.status, c.status) << c.stream.size() << " bytes";
    EXPECT_EQ(result.bytes, "");
    if (c.status == PR_MAX_BITS) {
      EXPECT_STREQ(pr_msg, "Error: Compressed data uses more than 16 bits.");
    }
  }
}

}  // namespace
