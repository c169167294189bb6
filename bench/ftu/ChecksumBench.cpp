// The FITS data sum of a 1 GiB data unit over mmap_open (summed in
// place, nothing written into the mapping) against cfitsio's ffcsum reading the same
// file, in interleaved rounds. One result line on the screen; the rounds in
// ftuChecksumBench.log.
#include "BenchReport.h"
#include "ftuMappedFile.h"
#include "ftuRecordChecksum.h"

#include <fitsio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROUNDS = 7;

struct Unit {
  LONGLONG start = 0;
  LONGLONG end = 0;
};

Unit writeImage(const std::string& path, long bytes) {
  int status = 0;
  fitsfile* f = nullptr;
  long naxes[1] = {bytes};
  fits_create_file(&f, ("!" + path).c_str(), &status);
  fits_create_img(f, BYTE_IMG, 1, naxes, &status);
  std::vector<unsigned char> chunk(1 << 24);
  std::mt19937 gen(1);
  for (auto& b : chunk) b = static_cast<unsigned char>(gen());
  for (long done = 0; done < bytes; done += static_cast<long>(chunk.size()))
    fits_write_img(f, TBYTE, done + 1, static_cast<LONGLONG>(chunk.size()), chunk.data(), &status);
  Unit unit;
  LONGLONG head = 0;
  fits_get_hduaddrll(f, &head, &unit.start, &unit.end, &status);
  fits_close_file(f, &status);
  if (status != 0) unit.end = unit.start = 0;
  return unit;
}

// cfitsio's way: open, position at the data unit, sum it as it reads it.
unsigned long cfitsioSum(const std::string& path, const Unit& unit) {
  int status = 0;
  fitsfile* f = nullptr;
  unsigned long sum = 0;
  fits_open_file(&f, path.c_str(), READONLY, &status);
  ffmbyt(f, unit.start, 0 /* report EOF */, &status);
  ffcsum(f, static_cast<long>((unit.end - unit.start) / 2880), &sum, &status);
  fits_close_file(f, &status);
  return status == 0 ? sum : 0;
}

// The project's way: map the file, sum the data unit in place, unmap.
std::uint32_t mappedSum(const std::string& path, const Unit& unit) {
  ftu::MMAP_FILE_* m = ftu::mmap_open(path.c_str());
  if (m == nullptr) return 0;
  std::uint32_t sum = 0;
  ftu::ftuRecordSum(reinterpret_cast<const unsigned char*>(m->buf) + unit.start,
                    static_cast<long>((unit.end - unit.start) / 2880), &sum);
  ftu::mmap_close(m);
  return sum;
}

}  // namespace

int main() {
  const bench::BenchLog log("ftuChecksumBench");
  const std::string path = "/dev/shm/ftuChecksumBench." + std::to_string(getpid()) + ".fits";
  const long bytes = 1L << 30;
  const Unit unit = writeImage(path, bytes);
  if (unit.end == 0) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    unlink(path.c_str());
    return 1;
  }

  std::vector<double> project;
  std::vector<double> anchor;
  for (int round = 0; round < ROUNDS; ++round) {
    // Alternate which goes first, so neither always meets the other's cache.
    for (int turn = 0; turn < 2; ++turn) {
      const auto t0 = std::chrono::steady_clock::now();
      if ((round + turn) % 2 == 0) {
        mappedSum(path, unit);
        project.push_back(bench::secondsSince(t0));
      } else {
        cfitsioSum(path, unit);
        anchor.push_back(bench::secondsSince(t0));
      }
    }
    std::fprintf(stderr, "round %d: mapped %.3f s, cfitsio %.3f s\n", round, project.back(),
                 anchor.back());
  }
  const unsigned long theirs = cfitsioSum(path, unit);
  const std::uint32_t ours = mappedSum(path, unit);
  unlink(path.c_str());
  if (theirs == 0 || theirs != ours) {
    std::fprintf(stderr, "sums differ: cfitsio %lu, mapped %u\n", theirs, ours);
    return 1;
  }

  log.result(bench::resultLine("FITS checksum over mmap_open, 1 GiB",
                               bytes / bench::median(project) / 1e6, "cfitsio ffcsum",
                               bytes / bench::median(anchor) / 1e6, "MB/s", 0.9));
  return 0;
}
