#ifndef EXAMPLES_TESTS_EXAMPLE_RUN_H
#define EXAMPLES_TESTS_EXAMPLE_RUN_H

#include <string>
#include <vector>

// The outcome of one example program run to its end.
struct ExampleResult {
  bool exited = false;  // ended through exit; otherwise killed by termSignal
  int exitStatus = -1;
  int termSignal = 0;
  std::string out;
  std::string err;
};

// Runs program with args in workDir, standard input from /dev/null, and waits for
// it. Output goes through files so a chatty child never blocks on a full pipe.
ExampleResult runExample(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir);

// A fresh directory under the temporary root, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& nameHint = "example");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> splitLines(const std::string& text);

#endif
