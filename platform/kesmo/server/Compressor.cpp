/*
 * Runs content through the external compress program by way of two temporary files: one holds the
 * input, the other receives the child's standard output and is read back into the result.
 * TempFile's destructor removes both on whichever path the function returns.
 */
#include "Compressor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace {

class TempFile {
 public:
  explicit TempFile(const std::string& dir) {
    std::string pattern = dir + "/.compress-XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable buffer ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    // Only the name is needed, since the file is reopened by path; it stays on disk and so keeps
    // the name reserved. If creation failed, path_ stays empty, which callers test.
    if (fd >= 0) {
      ::close(fd);
      path_ = name.data();
    }
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool compressContent(const std::string& dir, const std::string& content, std::string& compressed,
                     std::string& reason) {
  TempFile input(dir);
  TempFile output(dir);
  if (input.path().empty() || output.path().empty()) {
    reason = "cannot create temporary files in " + dir;
    return false;
  }
  {
    // The stream is closed at the end of this block, so its buffer is written out before compress
    // starts reading.
    std::ofstream out(input.path(), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
      reason = "cannot write " + input.path();
      return false;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opens the output file as the child's standard output. No O_CREAT is needed because mkstemp
  // already made the file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.path().c_str(),
                                   O_WRONLY | O_TRUNC, 0600);
  // -f: the stored form is always compressed, even where that does not save space.
  std::vector<char*> argv{const_cast<char*>("compress"), const_cast<char*>("-c"),
                          const_cast<char*>("-f"), const_cast<char*>(input.path().c_str()),
                          nullptr};
  pid_t pid = 0;
  // The program is looked up on PATH without a shell. Failure is reported through the return
  // value, not errno.
  const int spawned = posix_spawnp(&pid, "compress", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    reason = "cannot run compress";
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait while the child is still writing, so EINTR means wait again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      reason = "lost the compress process";
      return false;
    }
  }
  // compress exits 2 when the result is not smaller; with -f it still wrote it.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) {
    reason = "compress failed";
    return false;
  }
  std::ifstream in(output.path(), std::ios::binary);
  // The caller's string is assigned only here, so a failure leaves it unchanged.
  compressed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
