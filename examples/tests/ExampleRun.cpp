/*
 * Runs an example program as a child process and gathers its wait status and captured output into
 * one result, with a helper that cuts the output into lines.
 */
#include "ExampleRun.h"

#include <sys/wait.h>

#include <sstream>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

ExampleResult runExample(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
  // Kept apart from workDir, so the capture files do not show up where the program works.
  testsupport::TempDir capture("capture");
  testsupport::ChildProcess::Options options;
  options.outputPath = capture.file("stdout");
  options.errorPath = capture.file("stderr");
  options.workingDirectory = workDir;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildProcess child(argv, options);
  const int status = child.waitStatus(60000);
  ExampleResult result;
  result.exited = WIFEXITED(status);
  // After a signal exitStatus stays at -1.
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.out = testsupport::readFile(options.outputPath);
  result.err = testsupport::readFile(options.errorPath);
  return result;
}

// A final newline adds no empty line, but blank lines inside the text are kept.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
