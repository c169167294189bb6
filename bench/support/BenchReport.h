// What every benchmark prints: one result line on standard output,
//   "<operation>: project <figure>, <anchor> <figure>, ratio <project/anchor> (goal ≥ <goal>)"
// (above 1 the project is faster), everything else in its log file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Cut, not rounded, so that a ratio shown as meeting its goal does meet it; small
// ratios keep a third decimal.
inline std::string ratioText(double ratio) {
  const double scale = ratio < 0.1 ? 1000 : 100;
  char text[32];
  std::snprintf(text, sizeof text, ratio < 0.1 ? "%.3f" : "%.2f",
                std::floor(ratio * scale + 1e-9) / scale);
  return text;
}

inline std::string figure(double value, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
  return unit.empty() ? text : std::string(text) + " " + unit;
}

// A goal of 0 or less leaves the goal part out; an empty anchor (a benchmark without
// a plain way to compare with) leaves the anchor and the ratio out.
inline std::string resultLine(const std::string& operation, double project,
                              const std::string& anchor, double anchorFigure,
                              const std::string& unit, double goal = 0) {
  std::string line = operation + ": project " + figure(project, unit);
  if (anchor.empty()) return line;
  line += ", " + anchor + " " + figure(anchorFigure, unit) + ", ratio " +
          ratioText(anchorFigure > 0 ? project / anchorFigure : 0.0);
  if (goal > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", goal);
    line += std::string(" (goal \u2265 ") + text + ")";
  }
  return line;
}

// Standard output and error, of the benchmark and of every child it starts, go to
// <name>.log in the working directory; only the result lines reach the screen.
class BenchLog {
 public:
  explicit BenchLog(const std::string& name) : path_(name + ".log"), screen_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (screen_ < 0 || fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
      throw std::runtime_error("cannot open " + path_);
    ::close(fd);
    ::fcntl(screen_, F_SETFD, FD_CLOEXEC);
  }
  ~BenchLog() { ::close(screen_); }
  BenchLog(const BenchLog&) = delete;
  BenchLog& operator=(const BenchLog&) = delete;
  const std::string& path() const { return path_; }
  // The result line, on the screen, and its copy in the log.
  void result(const std::string& line) const {
    const std::string text = line + "\n";
    if (::write(screen_, text.data(), text.size()) < 0) std::perror("result line");
    std::fprintf(stderr, "%s", text.c_str());
  }

 private:
  std::string path_;
  int screen_;
};

}  // namespace bench
