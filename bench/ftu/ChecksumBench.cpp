// Not a timed test: prints the rate of the in-memory checksum over a mapped file
// against cfitsio's checksum of the same data unit.
#include "ftuMappedFile.h"
#include "ftuRecordChecksum.h"

#include <fitsio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(ChecksumBench, MappedFileAgainstCfitsio) {
  const std::string path = "/dev/shm/ftuChecksumBench." + std::to_string(getpid()) + ".fits";
  const long bytes = 1L << 30;
  int status = 0;
  fitsfile* f = nullptr;
  long naxes[1] = {bytes};
  fits_create_file(&f, ("!" + path).c_str(), &status);
  fits_create_img(f, BYTE_IMG, 1, naxes, &status);
  std::vector<unsigned char> chunk(1 << 24);
  std::mt19937 gen(1);
  for (auto& b : chunk) b = static_cast<unsigned char>(gen());
  for (long done = 0; done < bytes; done += static_cast<long>(chunk.size())) {
    fits_write_img(f, TBYTE, done + 1, static_cast<LONGLONG>(chunk.size()), chunk.data(), &status);
  }
  fits_flush_file(f, &status);
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  fits_get_hduaddrll(f, &headStart, &dataStart, &dataEnd, &status);
  ASSERT_EQ(0, status);

  auto t0 = std::chrono::steady_clock::now();
  unsigned long theirs = 0;
  ffmbyt(f, dataStart, 0 /* report EOF */, &status);  // cfitsio sums from the current position
  ffcsum(f, static_cast<long>((dataEnd - dataStart) / 2880), &theirs, &status);
  const double cfitsioSeconds = seconds(t0);
  fits_close_file(f, &status);

  // Mapping included: cfitsio's figure includes its reading of the file.
  t0 = std::chrono::steady_clock::now();
  ftu::MMAP_FILE_* m = ftu::mmap_open(path.c_str());
  ASSERT_NE(nullptr, m);
  auto* unit = reinterpret_cast<unsigned char*>(m->buf) + dataStart;
  const long records = static_cast<long>((dataEnd - dataStart) / 2880);
  std::uint32_t ours = 0;
  ftu::ffcsum(unit, records, &ours);
  const double oursSeconds = seconds(t0);
  // Again over the pages now private to this process: the summing alone, without
  // the copy-on-write faults of the first pass.
  t0 = std::chrono::steady_clock::now();
  std::uint32_t again = 0;
  ftu::ffcsum(unit, records, &again);
  const double summingSeconds = seconds(t0);
  ftu::mmap_close(m);
  unlink(path.c_str());

  std::printf("ffcsum over the mapped file: %.0f MB/s; cfitsio: %.0f MB/s; ratio %.2f\n",
              bytes / oursSeconds / 1e6, bytes / cfitsioSeconds / 1e6,
              cfitsioSeconds / oursSeconds);
  std::printf("ffcsum over pages already private: %.0f MB/s; ratio to cfitsio %.2f\n",
              bytes / summingSeconds / 1e6, cfitsioSeconds / summingSeconds);
  EXPECT_EQ(theirs, ours);
}

}  // namespace
