/*
 * Reads, checks and rewrites the logins file around an in-memory list. load() parses each login
 * line into an entry and passes it to put(), which keeps one entry per user; find() searches that
 * list, and save() writes all of it back through a temporary file. The name checks bar ':' and
 * line breaks, which lets a saved line be split at its colons again. put() and save() do not check
 * names, so callers do that first.
 */
#include "LoginFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "FileDescriptor.h"
#include "PasswordHash.h"

namespace dbs::tds {

namespace {
constexpr size_t MAX_NAME = 30;  // the login record's field width
const char* HEADER = "# dbserver logins: user:password hash:default database\n";

bool nameChars(const std::string& s, const char* extra) {
  if (s.empty() || s.size() > MAX_NAME) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || std::strchr(extra, c) != nullptr;
    // strchr also finds the '\0' that ends extra, so a NUL byte would pass without the second
    // test.
    if (!ok || c == '\0') return false;
  }
  return true;
}

std::runtime_error fileError(const std::string& path, const std::string& what) {
  return std::runtime_error("logins file " + path + ": " + what);
}
}  // namespace

bool LoginFile::validUser(const std::string& user) { return nameChars(user, ".-@"); }

bool LoginFile::validDatabase(const std::string& database) {
  return nameChars(database, "") && !(database[0] >= '0' && database[0] <= '9');
}

void LoginFile::checkOwnerOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw fileError(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw fileError(path, "not a regular file");
  // Mode 0640 leaves 040 under this mask and is refused; 0600 leaves 0.
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    throw fileError(path,
                    "readable or writable by group or others; restrict it with: chmod 600 " + path);
}

LoginFile LoginFile::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw fileError(path, std::strerror(errno));
  LoginFile file;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find(':');
    // In "ann:H:master" a is 3 and b is 5, giving "ann", "H" and "master". Fewer or more than two
    // colons is an error.
    size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos || line.find(':', b + 1) != std::string::npos)
      throw fileError(path, "line " + std::to_string(number) + ": expected user:hash:database");
    LoginEntry e{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    if (!validUser(e.user) || !PasswordHash::wellFormed(e.passwordHash) ||
        !validDatabase(e.database))
      throw fileError(path, "line " + std::to_string(number) + ": malformed login");
    // A user listed twice keeps the first position with the later line's data.
    file.put(e);
  }
  if (in.bad()) throw fileError(path, "read failed");
  return file;
}

// The pointer leads into entries_, so a later put() may invalidate it.
const LoginEntry* LoginFile::find(const std::string& user) const {
  for (const LoginEntry& e : entries_)
    if (e.user == user) return &e;
  return nullptr;
}

void LoginFile::put(const LoginEntry& entry) {
  for (LoginEntry& e : entries_) {
    if (e.user == entry.user) {
      e = entry;
      return;
    }
  }
  entries_.push_back(entry);
}

void LoginFile::save(const std::string& path) const {
  std::string text = HEADER;
  for (const LoginEntry& e : entries_)
    text += e.user + ":" + e.passwordHash + ":" + e.database + "\n";
  // In the same directory as path, so that rename() stays on one file system and replaces the file
  // in one step.
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  {
    FileDescriptor fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) throw fileError(tmp, std::strerror(errno));
    size_t off = 0;
    while (off < text.size()) {
      // write() may take just part of the text; off marks where to continue.
      ssize_t n = ::write(fd.get(), text.data() + off, text.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Saved first, since unlink() may change errno.
        int err = errno;
        ::unlink(tmp.c_str());
        throw fileError(tmp, std::strerror(err));
      }
      off += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that path does not come to name data that is not yet on disk.
    if (::fsync(fd.get()) != 0) {
      int err = errno;
      ::unlink(tmp.c_str());
      throw fileError(tmp, std::strerror(err));
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw fileError(path, std::strerror(err));
  }
}

}  // namespace dbs::tds
