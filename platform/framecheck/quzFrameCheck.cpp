// quzFrameCheck FILE: runs fitsverify on FILE and prints one marker line for the data
// handling server: "QUZ_FRAME_OK" (clean), "QUZ_FRAME_NOK" (warnings only) or
// "QUZ_FRAME_BAD" (errors, or a frame fitsverify could not judge). fitsverify's own
// report goes to standard error, so the server's log can show it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// fitsverify's report, from its standard output; false when it could not be run.
bool runFitsverify(const char* path, std::string& report) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execlp("fitsverify", "fitsverify", path, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

// The counts of fitsverify's summary line; false when there is none.
bool summary(const std::string& report, int& warnings, int& errors) {
  const std::string mark = "Verification found ";
  const size_t at = report.rfind(mark);
  if (at == std::string::npos) return false;
  return std::sscanf(report.c_str() + at + mark.size(), "%d warning(s) and %d error(s)", &warnings,
                     &errors) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: quzFrameCheck <fits file>\n");
    return 2;
  }
  std::string report;
  int warnings = 0, errors = 0;
  const bool judged = runFitsverify(argv[1], report) && summary(report, warnings, errors);
  std::fputs(report.c_str(), stderr);
  if (!judged || errors > 0)
    std::puts("QUZ_FRAME_BAD");
  else if (warnings > 0)
    std::puts("QUZ_FRAME_NOK");
  else
    std::puts("QUZ_FRAME_OK");
  return 0;
}
