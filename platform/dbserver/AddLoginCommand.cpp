// dbserver add-login: adds or replaces a login; the password comes from stdin so
// that it never shows in a process list.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "LoginFile.h"
#include "PasswordHash.h"

namespace dbs::tds {

namespace {
constexpr size_t MAX_PASSWORD = 30;  // the login record's password field

// Turns terminal echo off while the password is typed; a no-op for a pipe.
class EchoOff {
 public:
  EchoOff() {
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      // Just this copy loses ECHO; saved_ keeps the original settings for the destructor.
      termios t = saved_;
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH discards input typed before the switch. If the call fails, active_ stays false
      // and the destructor restores nothing.
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
      std::fprintf(stderr, "Password: ");
    }
  }
  ~EchoOff() {
    if (active_) {
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
      // The Enter that ended the password was not echoed, so the line break is written here.
      std::fprintf(stderr, "\n");
    }
  }

 private:
  termios saved_{};
  bool active_ = false;
};

std::string readPassword() {
  // Restores echo on return and on the throw below alike.
  EchoOff echoOff;
  std::string line;
  // A last line without a newline still counts, and an empty line yields an empty password; input
  // that ends before any byte is refused.
  if (!std::getline(std::cin, line) && line.empty())
    throw UsageError("no password on standard input");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
}  // namespace

int addLoginCommand(int argc, char** argv) {
  CommandLine cl(argc, argv, {"logins", "iterations"}, {});
  const auto& pos = cl.positional();
  if (pos.empty() || pos.size() > 2) throw UsageError("add-login needs USER [DEFAULTDB]");
  std::string path = cl.required("logins");
  LoginEntry entry{pos[0], "", pos.size() > 1 ? pos[1] : "master"};
  if (!LoginFile::validUser(entry.user))
    throw UsageError("user names are 1 to 30 letters, digits or _ . - @");
  if (!LoginFile::validDatabase(entry.database))
    throw UsageError("database names are 1 to 30 letters, digits or _, not starting with a digit");
  int iterations = PasswordHash::DEFAULT_ITERATIONS;
  if (cl.has("iterations")) {
    // Kept in a local: `end` points into it.
    const std::string text = cl.value("iterations");
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // *end is nonzero when text follows the number, so "5000x" is refused; the upper bound keeps n
    // within int for the cast below.
    if (*end || n < PasswordHash::MIN_ITERATIONS || n > 10000000)
      throw UsageError("--iterations must be at least " +
                       std::to_string(PasswordHash::MIN_ITERATIONS));
    iterations = static_cast<int>(n);
  }
  // Asked for after the arguments are checked, so a bad one fails before the prompt.
  std::string password = readPassword();
  if (password.size() > MAX_PASSWORD)
    throw UsageError("passwords are at most 30 bytes: a TDS login cannot carry more");

  LoginFile file;
  // Existing logins are loaded first because save() writes the whole file anew; a missing file
  // starts with none.
  if (std::filesystem::exists(path)) file = LoginFile::load(path);
  entry.passwordHash = PasswordHash::make(password, iterations);
  file.put(entry);
  file.save(path);
  std::printf("dbserver add-login: %s (default database %s) in %s\n", entry.user.c_str(),
              entry.database.c_str(), path.c_str());
  return 0;
}

}  // namespace dbs::tds
