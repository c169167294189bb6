#include "FreeTdsConfig.h"

#include <cstdlib>
#include <filesystem>

#include "Files.h"
#include "TempDir.h"

namespace testsupport {

namespace {
std::optional<std::string> getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// A variable that was not set before is removed again, not left as an empty string.
void restoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}
}  // namespace

std::string FreeTdsConfig::text(const std::vector<std::string>& serverNames, int port) {
  std::string t =
      "[global]\n"
      "\ttds version = 5.0\n"
      "\tclient charset = UTF-8\n";
  for (const auto& name : serverNames) {
    t += "[" + name + "]\n";
    t += "\thost = 127.0.0.1\n";
    t += "\tport = " + std::to_string(port) + "\n";
    t += "\ttds version = 5.0\n";
  }
  return t;
}

FreeTdsConfig::FreeTdsConfig(const std::string& baseDir,
                             const std::vector<std::string>& serverNames, int port)
    : path_(baseDir + "/etc/freetds.conf"),
      names_(serverNames),
      oldFreetds_(getEnv("FREETDS")),
      oldFreetdsconf_(getEnv("FREETDSCONF")) {
  std::filesystem::create_directories(baseDir + "/etc");
  setPort(port);
  ::setenv("FREETDS", baseDir.c_str(), 1);
  ::setenv("FREETDSCONF", path_.c_str(), 1);
}

FreeTdsConfig::~FreeTdsConfig() {
  restoreEnv("FREETDS", oldFreetds_);
  restoreEnv("FREETDSCONF", oldFreetdsconf_);
}

// The environment needs no change, since the path stays the same.
void FreeTdsConfig::setPort(int port) { writeFileAtomically(path_, text(names_, port)); }

}  // namespace testsupport
