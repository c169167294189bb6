// The "UCMP" method against ncompress on the same 16 MiB of FITS-like 16-bit image
// data and of text, file to file: rounds interleaved, medians of ROUNDS. One result
// line per operation on the screen; sizes and checks in press_bench.log.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"
#include "press.h"

namespace {

constexpr size_t SIZE = 16u << 20;
constexpr int ROUNDS = 9;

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

// ncompress's compress, its output into out; the seconds it took, or -1.
double runNcompress(const std::vector<std::string>& argv, const std::string& out) {
  unlink(out.c_str());
  testsupport::ChildProcess::Options options;
  options.outputPath = out;
  options.errorPath = out + ".err";
  auto start = std::chrono::steady_clock::now();
  testsupport::ChildProcess child(argv, options);
  int status = child.wait(600000);
  return status == 0 ? bench::secondsSince(start) : -1.0;
}

// The library, file to file through press or unpress; the seconds it took, or -1.
double runProject(bool compress, const std::string& in, const std::string& out) {
  int infd = open(in.c_str(), O_RDONLY);
  int outfd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto start = std::chrono::steady_clock::now();
  press_set_files(infd, outfd);
  int status = compress ? press(press_file_in, press_file_out, "UCMP")
                        : unpress(press_file_in, press_file_out, "UCMP");
  double taken = bench::secondsSince(start);
  close(infd);
  close(outfd);
  return status == 0 ? taken : -1.0;
}

struct Figures {
  std::vector<double> project, anchor;
};

void report(const bench::BenchLog& log, const std::string& operation, const Figures& figures,
            double mb) {
  log.result(bench::resultLine(operation, mb / bench::median(figures.project), "ncompress",
                               mb / bench::median(figures.anchor), "MB/s", 0.8));
}

// False when a run failed or a result is not the input.
bool run(const bench::BenchLog& log, const char* name, const std::string& data,
         const testsupport::TempDir& dir) {
  testsupport::writeFile(dir / "in", data);
  const double mb = static_cast<double>(data.size()) / 1e6;
  Figures comp, uncomp;
  bool ok = true;
  for (int round = 0; round < ROUNDS; ++round) {
    double times[4] = {
        runProject(true, dir / "in", dir / "ours.Z"),
        runNcompress({"/usr/bin/compress", "-c", dir / "in"}, dir / "theirs.Z"),
        runProject(false, dir / "theirs.Z", dir / "ours.out"),
        runNcompress({"/usr/bin/compress", "-dc", dir / "ours.Z"}, dir / "theirs.out")};
    for (double t : times) ok = ok && t > 0;
    comp.project.push_back(times[0]);
    comp.anchor.push_back(times[1]);
    uncomp.project.push_back(times[2]);
    uncomp.anchor.push_back(times[3]);
  }
  // Each side decodes the other's stream: both must give the input back.
  bool same = testsupport::readFile(dir / "ours.out") == data &&
              testsupport::readFile(dir / "theirs.out") == data;
  size_t ours = testsupport::readFile(dir / "ours.Z").size();
  size_t theirs = testsupport::readFile(dir / "theirs.Z").size();
  fprintf(stderr, "%s: %zu bytes; .Z sizes: project %zu, ncompress %zu; round trip %s\n", name,
          data.size(), ours, theirs, same && ok ? "ok" : "FAILED");
  report(log, std::string(".Z compress (") + name + ")", comp, mb);
  report(log, std::string(".Z uncompress (") + name + ")", uncomp, mb);
  return ok && same;
}

}  // namespace

int main() {
  const bench::BenchLog log("press_bench");
  testsupport::TempDir dir("pressLbench");
  bool image = run(log, "image", imageData(), dir);
  bool text = run(log, "text", textData(), dir);
  return image && text ? 0 : 1;
}
