/*
 * Path helpers, a control character test and the launch of a submit command, with no state of
 * their own. The path functions work on the text alone; only exists() asks the file system.
 */
#include "CondorFiles.h"

#include <sys/stat.h>

#include <cctype>

#include "ProgramRunner.h"
#include "ZelLog.h"

namespace CondorFiles {

std::string absolute(const std::string& name, const std::string& base) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::string();
  if (name[0] == '/') return name;
  // "/w" and "a.cmd" give "/w/a.cmd"; a base that ends in "/" gets no second one.
  return base + (base.empty() || base.back() == '/' ? "" : "/") + name;
}

std::string directoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash: "/a" gives "/", where the plain substring would be empty.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool exists(const std::string& path) {
  struct stat info;
  // A path that stat cannot reach for some other reason, such as directory permissions, also
  // counts as missing.
  return ::stat(path.c_str(), &info) == 0;
}

bool hasControlCharacter(const std::string& value) {
  // Read as unsigned char, because iscntrl is undefined for negative values other than EOF.
  for (const unsigned char c : value) {
    if (std::iscntrl(c)) return true;
  }
  return false;
}

int runSubmit(const std::string& command, const std::string& path) {
  const std::vector<std::string> argv{command, path};
  ZEL_LOG_DEBUG("Executing shell command: %s", ProgramRunner::commandLine(argv).c_str());
  return ProgramRunner::run(argv);
}

}  // namespace CondorFiles
