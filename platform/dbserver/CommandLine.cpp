/*
 * Sorts the arguments into positional_ and options_ in one pass of the constructor; the accessors
 * then just read those. An option that was seen has a non-empty list in options_, in the order
 * given, with "" standing for a flag, so has() works for both kinds and back() is valid whenever
 * find() succeeds.
 */
#include "CommandLine.h"

namespace dbs::tds {

CommandLine::CommandLine(int argc, char** argv, const std::set<std::string>& valued,
                         const std::set<std::string>& flags) {
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // "-x" and a bare "--" count as positional.
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      positional_.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::string val;
    bool inlineValue = false;
    // Splits at the first '=': "--a=b=c" gives the name "a" and the value "b=c".
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      val = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    if (flags.count(name)) {
      if (inlineValue) throw UsageError("option --" + name + " takes no value");
      options_[name].push_back("");
    } else if (valued.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= argc) throw UsageError("option --" + name + " needs a value");
        // Takes the next argument as it is, even one starting with "--", and steps the loop past
        // it.
        val = argv[++i];
      }
      options_[name].push_back(val);
    } else {
      throw UsageError("unknown option --" + name);
    }
  }
}

bool CommandLine::has(const std::string& option) const { return options_.count(option) > 0; }

std::string CommandLine::value(const std::string& option, const std::string& fallback) const {
  auto it = options_.find(option);
  return it == options_.end() ? fallback : it->second.back();
}

std::string CommandLine::required(const std::string& option) const {
  auto it = options_.find(option);
  if (it == options_.end()) throw UsageError("option --" + option + " is required");
  return it->second.back();
}

std::vector<std::string> CommandLine::values(const std::string& option) const {
  auto it = options_.find(option);
  return it == options_.end() ? std::vector<std::string>() : it->second;
}

}  // namespace dbs::tds
