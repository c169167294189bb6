// The file sink writes in blocks, and what a method gave before it failed still
// reaches the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "PressTestSupport.h"
#include "TempDir.h"
#include "press.h"

namespace {

struct Fd {
  int fd;
  explicit Fd(int descriptor) : fd(descriptor) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

int runFiles(bool compress, int in, int out, const char* method) {
  press_set_files(in, out);
  return compress ? press(press_file_in, press_file_out, method)
                  : unpress(press_file_in, press_file_out, method);
}

// Every write(2) of the sink is one packet of a SOCK_SEQPACKET pair: the sizes of the
// writes are seen as they were made.
TEST(FileSink, WritesWholeBlocks) {
  testsupport::TempDir dir("pressS");
  const std::string input = presstest::sampleText(300000);
  testsupport::writeFile(dir / "in", input);
  ASSERT_EQ(presstest::runToFile({"/usr/bin/compress", "-c", dir / "in"}, dir / "in.Z"), 0);
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compress" : "uncompress");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    Fd writer(pair[0]), reader(pair[1]);
    std::vector<size_t> packets;
    std::string received;
    std::thread collect([&] {
      std::vector<char> packet(PR_OUT_BLOCK_SIZE * 2);
      ssize_t n;
      while ((n = recv(reader.fd, packet.data(), packet.size(), 0)) > 0) {
        packets.push_back(static_cast<size_t>(n));
        received.append(packet.data(), static_cast<size_t>(n));
      }
    });
    Fd in(open((dir / (compress ? "in" : "in.Z")).c_str(), O_RDONLY));
    int status = runFiles(compress, in.fd, writer.fd, "UCMP");
    shutdown(writer.fd, SHUT_WR);
    collect.join();
    EXPECT_EQ(status, 0) << pr_msg;
    for (size_t k = 0; k + 1 < packets.size(); ++k) EXPECT_EQ(packets[k], PR_OUT_BLOCK_SIZE) << k;
    if (compress) {
      EXPECT_TRUE(presstest::unpressBytes(received, "UCMP").bytes == input);
    } else {
      EXPECT_TRUE(received == input);
    }
  }
}

TEST(FileSink, FailuresKeepTheirStatusAndTheOutputBeforeThem) {
  testsupport::TempDir dir("pressS");
  const std::string input = presstest::sampleText(200000);
  const std::string coded = presstest::pressBytes(input, "UCMP").bytes;
  // A code beyond the table half way: the bytes before it are written, then -18.
  std::string corrupt = coded.substr(0, coded.size() / 2) + std::string(40, '\xff');
  const presstest::Result inMemory = presstest::unpressBytes(corrupt, "UCMP");
  ASSERT_EQ(inMemory.status, PR_CORRUPT);
  testsupport::writeFile(dir / "bad.Z", corrupt);
  {
    Fd in(open((dir / "bad.Z").c_str(), O_RDONLY));
    Fd out(open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    EXPECT_EQ(runFiles(false, in.fd, out.fd, "UCMP"), PR_CORRUPT);
  }
  EXPECT_GT(inMemory.bytes.size(), 0u);
  EXPECT_TRUE(testsupport::readFile(dir / "out") == inMemory.bytes);

  // A full disk found when the last block is written is still -15, for each method.
  testsupport::writeFile(dir / "in", input);
  for (const char* method : {"UCMP", "GZIP", "NONE"}) {
    Fd in(open((dir / "in").c_str(), O_RDONLY));
    Fd full(open("/dev/full", O_WRONLY));
    msg_clear(pr_msg);
    EXPECT_EQ(runFiles(true, in.fd, full.fd, method), PR_OUTPUT_FILE) << method;
    EXPECT_NE(std::string(pr_msg).find("output file"), std::string::npos) << pr_msg;
  }
  // And when the decoder's strings fill a block.
  testsupport::writeFile(dir / "in.Z", coded);
  {
    Fd in(open((dir / "in.Z").c_str(), O_RDONLY));
    Fd full(open("/dev/full", O_WRONLY));
    EXPECT_EQ(runFiles(false, in.fd, full.fd, "UCMP"), PR_OUTPUT_FILE);
  }
  // A descriptor open for reading only fails at the first byte, as before.
  Fd in(open((dir / "in").c_str(), O_RDONLY));
  Fd readOnly(open((dir / "in").c_str(), O_RDONLY));
  press_set_files(in.fd, readOnly.fd);
  unsigned char byte = 'x';
  EXPECT_EQ(press_file_out(&byte, 1), PR_OUTPUT_FILE);
}

}  // namespace
