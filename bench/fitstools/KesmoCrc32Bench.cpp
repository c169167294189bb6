// kesmoCrc32 on a 1 GiB file in /dev/shm (process start included)
// against the plain way in this process, reading the file in blocks of the same size
// into zlib's crc32, in interleaved rounds. One result line on standard output; the
// rounds on standard error.
#include "ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 7;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

uLong plainCrc(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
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
  const size_t bytes = size_t{1} << 30;
  std::vector<unsigned char> data(bytes);
  std::mt19937_64 gen(5);
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t v = gen();
    __builtin_memcpy(&data[i], &v, 8);
  }
  const std::string path = "/dev/shm/kesmoCrc32Bench." + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, bytes, f) != bytes || std::fclose(f) != 0) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    unlink(path.c_str());
    return 1;
  }

  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < bytes; done += 1 << 20) crc = crc32(crc, &data[done], 1 << 20);
  data.clear();
  data.shrink_to_fit();

  const std::string expected =
      std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(crc)));
  bool same = true;
  std::vector<double> tool;
  std::vector<double> plain;
  for (int round = 0; round < ROUNDS; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const auto t0 = std::chrono::steady_clock::now();
      if ((round + turn) % 2 == 0) {
        const uLong got = plainCrc(path);
        plain.push_back(seconds(t0));
        same = same && got == crc;
      } else {
        std::string out;
        const int code = testsupport::runProgram({KESMO_CRC32_BIN, path}, "", &out, 300000);
        tool.push_back(seconds(t0));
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

  const double toolRate = bytes / median(tool) / 1e6;
  const double plainRate = bytes / median(plain) / 1e6;
  std::printf(
      "kesmoCrc32, 1 GiB file: project %.0f MB/s, read and zlib crc32 loop %.0f MB/s, "
      "ratio %.2f (goal \u2265 0.9)\n",
      toolRate, plainRate, toolRate / plainRate);
  return 0;
}
