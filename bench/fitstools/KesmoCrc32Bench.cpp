// Not a timed test: prints kesmoCrc32's rate on a 1 GiB file in /dev/shm against
// zlib's crc32 over the same bytes already in memory.
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(KesmoCrc32Bench, FileAgainstMemory) {
  const size_t bytes = size_t{1} << 30;
  std::vector<unsigned char> data(bytes);
  std::mt19937_64 gen(5);
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t v = gen();
    __builtin_memcpy(&data[i], &v, 8);
  }
  const std::string path = "/dev/shm/kesmoCrc32Bench." + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(bytes, std::fwrite(data.data(), 1, bytes, f));
  std::fclose(f);

  auto t0 = std::chrono::steady_clock::now();
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < bytes; done += 1 << 20) crc = crc32(crc, &data[done], 1 << 20);
  const double memorySeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::string out;
  t0 = std::chrono::steady_clock::now();
  const int code = testsupport::runProgram({KESMO_CRC32_BIN, path}, "", &out, 300000);
  const double toolSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  unlink(path.c_str());

  EXPECT_EQ(0, code);
  EXPECT_EQ(std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(crc))), out);
  std::printf("kesmoCrc32: %.0f MB/s; zlib crc32 in memory: %.0f MB/s; ratio %.2f\n",
              bytes / toolSeconds / 1e6, bytes / memorySeconds / 1e6, memorySeconds / toolSeconds);
}

}  // namespace
