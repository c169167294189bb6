// kesmoCrc32: prints a file's CRC-32 as the archive server records it, a signed
// 32-bit decimal number without a line end.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <zlib.h>

namespace {

constexpr size_t BLOCK_SIZE = 131072;

class InputFile {
 public:
  explicit InputFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Sums the file block by block; false on a read error.
bool crcOfFile(int fd, uLong& crc) {
  // Page-aligned: malloc hands a block this size out of its own mapping at 16 bytes
  // past a page, and the kernel's copy into a misaligned buffer takes twice as long.
  std::unique_ptr<unsigned char, decltype(&std::free)> block(
      static_cast<unsigned char*>(std::aligned_alloc(4096, BLOCK_SIZE)), &std::free);
  if (!block) return false;
  for (;;) {
    const ssize_t n = read(fd, block.get(), BLOCK_SIZE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    crc = crc32(crc, block.get(), static_cast<uInt>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("\n\nkesmoCrc32 <Filename>\n\n");
    return 1;
  }
  InputFile in(argv[1]);
  if (in.fd() < 0) {
    std::fprintf(stderr, "ERROR: Error opening file: %s", argv[1]);
    return 1;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  if (!crcOfFile(in.fd(), crc)) {
    std::fprintf(stderr, "ERROR: Error reading file: %s", argv[1]);
    return 1;
  }
  std::printf("%d", static_cast<std::int32_t>(static_cast<std::uint32_t>(crc)));
  return 0;
}
