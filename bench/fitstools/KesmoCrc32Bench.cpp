// kesmoCrc32 on a 1 GiB file in /dev/shm (process start included)
// against the plain way in this process, reading the file in blocks of the same size
// into zlib's crc32, in interleaved rounds. One result line on the screen; the rounds
// in kesmoCrc32Bench.log.
#include "BenchReport.h"
#include "ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 7;

// A file that cannot be opened gives 0 and a read error ends the loop early; neither is reported
// here, as main compares the result with the CRC it expects.
uLong plainCrc(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // The spare 4,096 bytes leave room to start the block on a 4,096-byte boundary: an address 16
  // past one is moved on by 4,080, one already on it by 4,096.
  std::vector<unsigned char> storage(131072 + 4096);
  unsigned char* block =
      storage.data() + (4096 - reinterpret_cast<uintptr_t>(storage.data()) % 4096);
  uLong crc = crc32(0L, Z_NULL, 0);
  ssize_t n;
  while ((n = read(fd, block, 131072)) > 0) crc = crc32(crc, block, static_cast<uInt>(n));
  close(fd);
  return crc;
}

}  // namespace

int main() {
  const bench::BenchLog log("kesmoCrc32Bench");
  const size_t bytes = size_t{1} << 30;
  std::vector<unsigned char> data(bytes);
  std::mt19937_64 gen(5);
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t v = gen();
    __builtin_memcpy(&data[i], &v, 8);
  }
  const std::string path = "/dev/shm/kesmoCrc32Bench." + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  // fclose is checked too, as buffered data may be written, and fail, at that point.
  if (f == nullptr || std::fwrite(data.data(), 1, bytes, f) != bytes || std::fclose(f) != 0) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    unlink(path.c_str());
    return 1;
  }

  // The reference comes from the data in memory, not from the file. The 1 MiB steps divide 1 GiB
  // evenly, so no step runs past the end.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < bytes; done += 1 << 20) crc = crc32(crc, &data[done], 1 << 20);
  // clear alone keeps the capacity; shrink_to_fit asks for the 1 GiB to be given back before the
  // rounds.
  data.clear();
  data.shrink_to_fit();

  // The tool's output has to be the CRC as a signed decimal with nothing after it: 0xFFFFFFFF is
  // expected as -1.
  const std::string expected =
      std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(crc)));
  bool same = true;
  std::vector<double> tool;
  std::vector<double> plain;
  for (int round = 0; round < ROUNDS; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const auto t0 = std::chrono::steady_clock::now();
      // Even rounds start with the plain loop and odd ones with the tool, so neither is always the
      // second to read the file.
      if ((round + turn) % 2 == 0) {
        const uLong got = plainCrc(path);
        plain.push_back(bench::secondsSince(t0));
        same = same && got == crc;
      } else {
        std::string out;
        const int code = testsupport::runProgram({KESMO_CRC32_BIN, path}, "", &out, 300000);
        tool.push_back(bench::secondsSince(t0));
        same = same && code == 0 && out == expected;
      }
    }
    std::fprintf(stderr, "round %d: kesmoCrc32 %.3f s, plain loop %.3f s\n", round, tool.back(),
                 plain.back());
  }
  unlink(path.c_str());
  if (!same) {
    std::fprintf(stderr, "kesmoCrc32 or the plain loop gave a wrong CRC\n");
    return 1;
  }

  log.result(bench::resultLine("kesmoCrc32, 1 GiB file", bytes / bench::median(tool) / 1e6,
                               "read and zlib crc32 loop", bytes / bench::median(plain) / 1e6,
                               "MB/s"));
  return 0;
}
