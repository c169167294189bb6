// A small parser for the subcommands' options: "--name value", "--flag", and
// positional arguments, in any order.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbs::tds {

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

class CommandLine {
 public:
  // Options in `valued` take a value (and may repeat); those in `flags` do not.
  // Throws UsageError for an unknown option or a missing value.
  CommandLine(int argc, char** argv, const std::set<std::string>& valued,
              const std::set<std::string>& flags);

  bool has(const std::string& option) const;
  // The last value given, or `fallback`.
  std::string value(const std::string& option, const std::string& fallback = "") const;
  // Throws UsageError when the option is missing.
  std::string required(const std::string& option) const;
  std::vector<std::string> values(const std::string& option) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::map<std::string, std::vector<std::string>> options_;
  std::vector<std::string> positional_;
};

}  // namespace dbs::tds
