#include "TempDir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

void removeTree(const std::string& path) {
  namespace fs = std::filesystem;
  // A test may have taken the owner's rights away from a directory inside.
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ec);
}

// The directories still alive, each with the process that made it: a forked child
// that calls exit() leaves its parent's alone. Destroyed at exit().
class LiveDirs {
 public:
  void add(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_[path] = ::getpid();
  }
  void remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.erase(path);
  }
  ~LiveDirs() {
    for (const auto& [path, pid] : dirs_)
      if (pid == ::getpid()) removeTree(path);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, pid_t> dirs_;
};

LiveDirs& liveDirs() {
  static LiveDirs dirs;
  return dirs;
}

// Field 22 of /proc/self/stat: with the pid it names this process even after the pid
// is reused. The command name (field 2) may hold spaces, so fields count from its ')'.
std::string processStartTime() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return "0";
  std::size_t at = close + 2;
  for (int field = 3; field < 22 && at < stat.size(); ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return "0";
    ++at;
  }
  return stat.substr(at, stat.find(' ', at) - at);
}

// One whole line per directory, in a list of the user's own (.<uid>): the sweep removes
// only what its user may. It takes the same lock while it rewrites the list.
void listForTheSweep(const std::string& path) {
  const char* const list = std::getenv("ZEL_TEST_TEMP_LIST");
  if (list == nullptr || *list == '\0') return;
  const std::string own = std::string(list) + "." + std::to_string(::getuid());
  const int fd = ::open(own.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd == -1) return;
  const std::string line =
      std::to_string(::getpid()) + " " + processStartTime() + " " + path + "\n";
  if (::flock(fd, LOCK_EX) == 0) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;  // an unlisted directory is still removed by its destructor
  }
  ::close(fd);
}

}  // namespace

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  LiveDirs& live = liveDirs();  // first, so that it outlives a static TempDir
  if (!::mkdtemp(buf.data()))
    throw std::runtime_error("mkdtemp " + tmpl + ": " + std::strerror(errno));
  path_ = buf.data();
  live.add(path_);
  listForTheSweep(path_);
}

TempDir::~TempDir() {
  removeTree(path_);
  liveDirs().remove(path_);
}

}  // namespace testsupport
