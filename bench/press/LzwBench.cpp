// ux_comp and ux_uncomp against compress and uncompress on the same 64 MiB of
// FITS-like 16-bit image data and of text: MB/s, sizes and ratios. Not a test.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"
#include "press.h"

namespace {

constexpr size_t SIZE = 64u << 20;

std::string imageData() {
  // A sky of Poisson-like noise around 1000 counts with a few stars, big-endian.
  std::mt19937 generator(1);
  std::normal_distribution<double> noise(1000.0, 12.0);
  std::string bytes(SIZE, '\0');
  const int width = 4096;
  for (size_t k = 0; k + 1 < SIZE; k += 2) {
    size_t pixel = k / 2;
    double x = static_cast<double>(pixel % width), y = static_cast<double>(pixel / width);
    double star = 20000.0 * std::exp(-(std::pow(std::fmod(x, 512.0) - 256.0, 2) +
                                       std::pow(std::fmod(y, 512.0) - 256.0, 2)) /
                                     18.0);
    int value = static_cast<int>(noise(generator) + star);
    bytes[k] = static_cast<char>((value >> 8) & 0xff);
    bytes[k + 1] = static_cast<char>(value & 0xff);
  }
  return bytes;
}

std::string textData() {
  static const char* words[] = {"observation", "frame", "exposure",  "filter",     "night",   "the",
                                "of",          "and",   "telescope", "2001-08-17", "16:13:30"};
  std::mt19937 generator(2);
  std::string text;
  text.reserve(SIZE);
  while (text.size() < SIZE) {
    text += words[generator() % 11];
    text += generator() % 12 == 0 ? '\n' : ' ';
  }
  text.resize(SIZE);
  return text;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int runTo(const std::vector<std::string>& argv, const std::string& out) {
  unlink(out.c_str());
  testsupport::ChildProcess::Options options;
  options.outputPath = out;
  options.errorPath = out + ".err";
  testsupport::ChildProcess child(argv, options);
  return child.wait(600000);
}

int runFiles(int (*method)(pfi, pfi), const std::string& in, const std::string& out) {
  int infd = open(in.c_str(), O_RDONLY);
  int outfd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  press_set_files(infd, outfd);
  int status = method(press_file_in, press_file_out);
  close(infd);
  close(outfd);
  return status;
}

void bench(const char* name, const std::string& data, const testsupport::TempDir& dir) {
  testsupport::writeFile(dir / "in", data);
  double mb = static_cast<double>(data.size()) / 1e6;
  auto t = std::chrono::steady_clock::now();
  int s1 = runFiles(ux_comp, dir / "in", dir / "ours.Z");
  double ourComp = seconds(t);
  t = std::chrono::steady_clock::now();
  int s2 = runFiles(ux_uncomp, dir / "ours.Z", dir / "ours.out");
  double ourUncomp = seconds(t);
  // The same decoding into the counting sink: the coder without a write per byte.
  int zfd = open((dir / "ours.Z").c_str(), O_RDONLY);
  press_set_files(zfd, -1);
  press_reset_count();
  t = std::chrono::steady_clock::now();
  ux_uncomp(press_file_in, press_null_out);
  double ourNull = seconds(t);
  close(zfd);
  t = std::chrono::steady_clock::now();
  int s3 = runTo({"/usr/bin/compress", "-c", dir / "in"}, dir / "theirs.Z");
  double theirComp = seconds(t);
  t = std::chrono::steady_clock::now();
  int s4 = runTo({"/usr/bin/uncompress", "-c", dir / "theirs.Z"}, dir / "theirs.out");
  double theirUncomp = seconds(t);
  size_t ours = testsupport::readFile(dir / "ours.Z").size();
  size_t theirs = testsupport::readFile(dir / "theirs.Z").size();
  bool same = testsupport::readFile(dir / "ours.out") == data &&
              testsupport::readFile(dir / "theirs.out") == data;
  printf(
      "%-6s ux_comp %6.1f MB/s  ux_uncomp %6.1f MB/s  compress %6.1f MB/s  uncompress %6.1f "
      "MB/s\n",
      name, mb / ourComp, mb / ourUncomp, mb / theirComp, mb / theirUncomp);
  printf("%-6s ux_uncomp into press_null_out %6.1f MB/s\n", name, mb / ourNull);
  printf(
      "%-6s sizes: ours %zu (ratio %.3f)  compress %zu (ratio %.3f)  round trip %s  "
      "statuses %d %d %d %d\n",
      name, ours, static_cast<double>(ours) / data.size(), theirs,
      static_cast<double>(theirs) / data.size(), same ? "ok" : "FAILED", s1, s2, s3, s4);
}

}  // namespace

int main() {
  testsupport::TempDir dir("pressLbench");
  bench("image", imageData(), dir);
  bench("text", textData(), dir);
  return 0;
}
