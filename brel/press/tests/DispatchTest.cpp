// Method dispatch, the byte sources and sinks, the gzip method and the CRC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <sstream>

#include "ChildProcess.h"
#include "Files.h"
#include "PressTestSupport.h"
#include "TempDir.h"
#include "press.h"

using presstest::pressBytes;
using presstest::runToFile;
using presstest::unpressBytes;

namespace {

// Owns a read-only descriptor for the length of a scope. A failed open leaves fd at -1, which the
// destructor skips. Don't copy one: both copies would close the same descriptor number.
struct Fd {
  int fd;
  explicit Fd(const std::string& path) : fd(open(path.c_str(), O_RDONLY)) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Case counts in a name, and the direction matters too: "ULDA" is unknown to press, yet unpress
// knows it and reports it as not available. The two refusals have different statuses as well as
// different texts.
TEST(PressDispatch, MethodNamesMatchExactly) {
  struct Case {
    bool compress;
    const char* method;
    int status;
    const char* message;
  } cases[] = {
      {true, "ULDA", PR_UNKNOWN_METHOD, "Error: Compression method `ULDA' is not known."},
      {true, "gzip", PR_UNKNOWN_METHOD, "Error: Compression method `gzip' is not known."},
      {false, "ucmp", PR_UNKNOWN_METHOD, "Error: Compression method `ucmp' is not known."},
      {false, "ULDA", PR_NOT_AVAILABLE, "Error: Compression method `ULDA' is not available here."},
      {true, "HCMP", PR_NOT_AVAILABLE, "Error: Compression method `HCMP' is not available here."},
  };
  for (const Case& c : cases) {
    presstest::Result result =
        c.compress ? pressBytes("data", c.method) : unpressBytes("data", c.method);
    EXPECT_EQ(result.status, c.status) << c.method;
    // pr_msg is shared by all calls, so it has to be compared before the next case overwrites it.
    EXPECT_STREQ(pr_msg, c.message);
  }
  presstest::Result copied = pressBytes("plain bytes", "NONE");
  EXPECT_EQ(copied.status, 0);
  EXPECT_EQ(copied.bytes, "plain bytes");
}

// Each direction is paired with the gzip program, so an error that our coder and decoder share
// can't cancel itself out. The input joins text, which compresses well, to random bytes, which
// hardly compress at all.
TEST(PressDispatch, GzipMethodAgainstGzip) {
  testsupport::TempDir dir("pressL");
  std::string input = presstest::sampleText(200000) + presstest::randomBytes(50000, 5);
  presstest::Result coded = pressBytes(input, "GZIP");
  ASSERT_EQ(coded.status, 0) << pr_msg;
  testsupport::writeFile(dir / "ours.gz", coded.bytes);
  ASSERT_EQ(runToFile({"/usr/bin/gzip", "-dc", dir / "ours.gz"}, dir / "ours"), 0);
  EXPECT_TRUE(testsupport::readFile(dir / "ours") == input);

  testsupport::writeFile(dir / "theirs", input);
  ASSERT_EQ(runToFile({"/usr/bin/gzip", "-c", dir / "theirs"}, dir / "theirs.gz"), 0);
  std::string theirs = testsupport::readFile(dir / "theirs.gz");
  presstest::Result back = unpressBytes(theirs, "GZIP");
  EXPECT_EQ(back.status, 0) << pr_msg;
  EXPECT_TRUE(back.bytes == input);
  // Concatenated members read as one file, as gzip -d does.
  EXPECT_TRUE(unpressBytes(theirs + theirs, "GZIP").bytes == input + input);
  // Half a member has lost the end of its data and its trailer, so it must give an error and not a
  // short success.
  EXPECT_EQ(unpressBytes(theirs.substr(0, theirs.size() / 2), "GZIP").status, PR_GZIP_ERROR);
}

TEST(PressSources, BufferSourceAndSink) {
  // C++ has no zero-length arrays, so the empty source is a one-element array passed with length
  // 0.
  unsigned char none[1];
  press_set_in_buffer(none, 0);
  unsigned char out[8];
  EXPECT_EQ(press_buffer_in(out, 8), PR_END_OF_INPUT);

  unsigned char bytes[5] = {'a', 'b', 'c', 'd', 'e'};
  press_set_in_buffer(bytes, 5);
  EXPECT_EQ(press_buffer_in(out, 3), 3);
  EXPECT_EQ(press_buffer_in(out, 3), 2);
  // The second read starts again at out[0], so 'd' and 'e' land in the first two places.
  EXPECT_EQ(out[1], 'e');
  EXPECT_EQ(press_buffer_in(out, 3), PR_END_OF_INPUT);

  // Growth by a step smaller than one append.
  ASSERT_EQ(press_set_out_buffer(4, 3), 0);
  std::string expected;
  // Lengths run 1 to 7 and repeat, 77 bytes in all against a starting size of 4. A 7-byte piece is
  // longer than two steps of 3. Each piece has its own letter, so a lost or misplaced one shows.
  for (int k = 0; k < 20; ++k) {
    std::string piece(static_cast<size_t>(k % 7 + 1), static_cast<char>('A' + k));
    EXPECT_EQ(press_buffer_out(reinterpret_cast<unsigned char*>(piece.data()),
                               static_cast<int>(piece.size())),
              0);
    expected += piece;
  }
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(local_press.lp_out_buf), local_press.lp_out_buf_pos),
      expected);
  // The comparison above reads lp_out_buf directly, so the buffer can be freed only after it.
  press_free_out_buffer();

  press_set_files(-1, -1);
  // Clearing first makes sure that the text found below comes from this failed write.
  msg_clear(pr_msg);
  EXPECT_EQ(press_file_out(bytes, 5), PR_OUTPUT_FILE);
  EXPECT_NE(std::string(pr_msg).find("`output file'"), std::string::npos) << pr_msg;
}

TEST(PressSources, FileSourceReadsLargeRequestsStraightFromTheFile) {
  testsupport::TempDir dir("pressL");
  std::string content = presstest::randomBytes(5000, 6);
  testsupport::writeFile(dir / "f", content);
  Fd file(dir / "f");
  press_set_files(file.fd, -1);
  std::string got(5000, '\0');
  unsigned char* buffer = reinterpret_cast<unsigned char*>(got.data());
  // A request for nothing returns 0, which is distinct from the end of input.
  EXPECT_EQ(press_file_in(buffer, 0), 0);
  EXPECT_EQ(press_file_in(buffer, 924), 924);  // the read buffer keeps 100
  // The descriptor's offset shows how much was really read: one block of 1024, though only 924
  // bytes were asked for.
  EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 1024);
  // The 100 buffered bytes go first and the other 2900 come from the file.
  EXPECT_EQ(press_file_in(buffer + 924, 3000), 3000);
  EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 1024 + 2900);  // 2900 straight, no refill
  // 5000 - 3924 = 1076 bytes are left, so the read is short; the end is reported only by the next
  // call.
  EXPECT_EQ(press_file_in(buffer + 3924, 2000), 1076);
  EXPECT_EQ(press_file_in(buffer, 10), PR_END_OF_INPUT);
  EXPECT_TRUE(got == content);

  // A negative length drops the buffer and reads the next 1024 bytes.
  lseek(file.fd, 0, SEEK_SET);
  press_set_files(file.fd, -1);
  // The call returns the end-of-input status although the file has data. The next read takes its
  // 10 bytes from the block loaded here, which is why the offset stays at 1024.
  EXPECT_EQ(press_file_in(buffer, -1), PR_END_OF_INPUT);
  EXPECT_EQ(press_file_in(buffer, 10), 10);
  EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 1024);
  EXPECT_EQ(got.substr(0, 10), content.substr(0, 10));
}

// updcrc keeps a running value between calls, and a null pointer sets it back to the start.
// Feeding each input in two parts checks that the value carries over; for the empty and one-byte
// inputs the first part has length 0 but a non-null pointer, which must not disturb it.
TEST(GzipSupport, UpdcrcIsTheCrc32OfZlib) {
  std::string inputs[] = {"", "123456789", std::string(1, '\0'), presstest::randomBytes(10000, 8)};
  for (const std::string& input : inputs) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
    EXPECT_EQ(updcrc(nullptr, 0), 0U);
    size_t half = input.size() / 2;
    updcrc(bytes, static_cast<unsigned>(half));
    uint32_t crc = updcrc(bytes + half, static_cast<unsigned>(input.size() - half));
    EXPECT_EQ(crc, crc32(0, bytes, static_cast<uInt>(input.size()))) << input.size();
  }
  updcrc(nullptr, 0);
  // The well-known CRC-32 check value, which doesn't depend on zlib's answer.
  EXPECT_EQ(updcrc(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xcbf43926U);
}

TEST(GzipSupport, GetByteReadsThroughCharInUntilTheEnd) {
  unsigned char bytes[2] = {'a', 0xff};
  press_set_in_buffer(bytes, 2);
  char_in = press_buffer_in;
  EXPECT_EQ(get_byte(), 'a');
  // 0xff has to come back as 255; sign-extended, it would look like the -1 that marks the end.
  EXPECT_EQ(get_byte(), 0xff);
  EXPECT_EQ(get_byte(), -1);
  // char_in is global, and the source behind it points at this test's local array.
  char_in = nullptr;
}

// gzip -l: the uncompressed size is the second number of its second line.
int gzipListedSize(const testsupport::TempDir& dir, const std::string& path) {
  EXPECT_EQ(runToFile({"/usr/bin/gzip", "-l", path}, dir / "list"), 0);
  std::istringstream lines(testsupport::readFile(dir / "list"));
  std::string header;
  std::getline(lines, header);
  // If the listing has no second line, uncompressed stays at -1, which can't match a real size.
  long compressed = 0, uncompressed = -1;
  lines >> compressed >> uncompressed;
  return static_cast<int>(uncompressed);
}

// size starts at -5, a value no file can have, so a call that returns 0 without storing a size is
// caught.
TEST(UnpressFsize, SizesAgreeWithGzipAndUncompress) {
  testsupport::TempDir dir("pressL");
  for (size_t length : {size_t{0}, size_t{1}, size_t{70000}, size_t{300001}}) {
    SCOPED_TRACE(length);
    testsupport::writeFile(dir / "d", presstest::sampleText(length));
    ASSERT_EQ(runToFile({"/usr/bin/gzip", "-c", dir / "d"}, dir / "d.gz"), 0);
    Fd gz(dir / "d.gz");
    int size = -5;
    EXPECT_EQ(unpress_fsize(gz.fd, &size, "GZIP"), 0) << pr_msg;
    EXPECT_EQ(size, gzipListedSize(dir, dir / "d.gz"));
    if (length == 0) continue;  // compress leaves an empty file alone
    ASSERT_EQ(runToFile({"/usr/bin/compress", "-c", dir / "d"}, dir / "d.Z"), 0);
    ASSERT_EQ(runToFile({"/usr/bin/uncompress", "-c", dir / "d.Z"}, dir / "d.out"), 0);
    Fd z(dir / "d.Z");
    // Reset, so that the size found for gzip can't pass as the answer for "UCMP".
    size = -5;
    EXPECT_EQ(unpress_fsize(z.fd, &size, "UCMP"), 0) << pr_msg;
    // A ".Z" stream doesn't record its uncompressed length, so the expected size is that of the
    // output uncompress wrote.
    EXPECT_EQ(size, static_cast<int>(testsupport::readFile(dir / "d.out").size()));
  }
  testsupport::writeFile(dir / "bad.gz", "not gzip at all");
  Fd bad(dir / "bad.gz");
  int size = -5;
  EXPECT_EQ(unpress_fsize(bad.fd, &size, "GZIP"), PR_GZIP_ERROR);
  // On failure the caller's variable keeps its old value.
  EXPECT_EQ(size, -5);
}

}  // namespace
