/*
 * Turns the command line into named option values and plain arguments that the getters hand out.
 * Each object owns a copy of the words; initConfig parses that copy against a table of options and
 * fills two stores, so it must run before any getter can find a value. The help and the command
 * line display need only the words and the table. Copying or assigning transfers the words but not
 * the parsed values, so a copy has to be parsed again.
 */
#include "PackageConfig.h"

#include <ace/Get_Opt.h>

#include <cctype>
#include <cstring>
#include <iostream>
#include <sstream>

#include "FileCopyHandler.h"
#include "TimeStamp.h"
#include "ZelLog.h"

// Key of the table entry that describes the plain arguments; displayHelp prints it apart from the
// options.
const std::string PackageConfig::NON_OPTIONAL_ARG = "NonOptionalArgument";

PackageConfig::OptionStruct::OptionStruct(char shortName, std::string argument, bool mandatory,
                                          bool argRequired, std::string helpText)
    : shortName_(shortName),
      argument_(std::move(argument)),
      mandatory_(mandatory),
      argRequired_(argRequired),
      helpText_(std::move(helpText)) {}

namespace {

// Word 0 as shown in the usage line: a libtool wrapper's "lt-" prefix or the
// directories are cut off.
std::string programName(const char* word) {
  // A null word becomes an empty text, since a std::string must not be built from a null pointer.
  // For example, "/opt/.libs/lt-packer" gives "packer".
  const std::string text = word ? word : "";
  const size_t lt = text.find("lt-");
  if (lt != std::string::npos) return text.substr(lt + 3);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// A blank or other non-alphanumeric short name means the option has only its long form. The codes
// that initConfig puts in its place count up from 0 and do not pass for letters or digits while
// they are below 48, the code of '0'. The cast is needed because isalnum is undefined for negative
// char values.
bool hasLetter(const PackageConfig::OptionStruct& option) {
  return option.shortName_ != ' ' && std::isalnum(static_cast<unsigned char>(option.shortName_));
}

std::string optionForm(const std::string& name, const PackageConfig::OptionStruct& option) {
  return hasLetter(option) ? std::string("-") + option.shortName_ : "--" + name;
}

void describe(const std::string& name, const PackageConfig::OptionStruct& option) {
  std::cout << "--" << name;
  if (hasLetter(option)) std::cout << " or -" << option.shortName_;
  if (option.argRequired_) std::cout << " " << option.argument_;
  std::cout << "\n\t" << option.helpText_ << "\n";
}

}  // namespace

// Word 0 is reduced only here; copies take over the reduced word unchanged. Each constructor's
// globalInit is matched by the globalRelease in the destructor.
PackageConfig::PackageConfig(int argc, const char** argv) {
  FileCopyHandler::globalInit();
  copyWords(argc, argv, true);
}

PackageConfig::PackageConfig(const PackageConfig& other) {
  FileCopyHandler::globalInit();
  copyWords(other.argc_, other.argv_, false);
}

PackageConfig& PackageConfig::operator=(const PackageConfig& other) {
  // Without this test a self-assignment would free the very words it is about to copy. No
  // globalInit is needed, as the object made its own call when it was constructed.
  if (this != &other) {
    freeWords();
    packageArgList_.clear();
    packageOptArgList_.clear();
    copyWords(other.argc_, other.argv_, false);
  }
  return *this;
}

PackageConfig::~PackageConfig() {
  FileCopyHandler::globalRelease();
  freeWords();
}

// Overwrites argv_ without freeing it, so old words must be released first. The array ends with a
// null pointer, as main's does, and a negative count is treated as zero.
void PackageConfig::copyWords(int argc, const char* const* argv, bool reduceFirst) {
  argc_ = argc > 0 ? argc : 0;
  argv_ = new char*[argc_ + 1];
  for (int i = 0; i < argc_; ++i) {
    const std::string word = (i == 0 && reduceFirst) ? programName(argv[0]) : argv[i];
    argv_[i] = new char[word.size() + 1];
    std::memcpy(argv_[i], word.c_str(), word.size() + 1);
  }
  argv_[argc_] = nullptr;
}

// Relies on argc_ still being the count used for the allocation. Clearing the pointer makes a
// second call harmless.
void PackageConfig::freeWords() {
  if (!argv_) return;
  for (int i = 0; i < argc_; ++i) delete[] argv_[i];
  delete[] argv_;
  argv_ = nullptr;
}

std::string PackageConfig::shortOptions(const std::map<std::string, OptionStruct>& roptionMap) {
  // The leading colon makes the parser return ':' for a missing argument, instead of the '?' it
  // returns for an unknown option. With file/'f' taking an argument and help/'h' taking none, the
  // result is ":f:h".
  std::string options = ":";
  for (const auto& entry : roptionMap) {
    if (!hasLetter(entry.second)) continue;
    options += entry.second.shortName_;
    if (entry.second.argRequired_) options += ':';
  }
  return options;
}

// Returns the number of option values and plain arguments stored, or -1. It changes the caller's
// table by giving letterless options a code.
int PackageConfig::initConfig(std::map<std::string, OptionStruct>& roptionMap) {
  const std::string shortOpts = shortOptions(roptionMap);
  // The 1 skips the program name, the first 0 silences the parser's own messages because they are
  // printed below, and the last 0 keeps long names to the "--" form.
  ACE_Get_Opt parser(argc_, argv_, shortOpts.c_str(), 1, 0, ACE_Get_Opt::PERMUTE_ARGS, 0);
  int code = 0;
  int registration = 0;
  for (auto& entry : roptionMap) {
    OptionStruct& option = entry.second;
    // The parser reports a long option by its character, so those without a letter need a distinct
    // one. With endtime, file/'f' and wait, endtime gets 0, file keeps 'f' and wait gets 1.
    if (!hasLetter(option)) option.shortName_ = static_cast<char>(code++);
    registration +=
        parser.long_option(entry.first.c_str(), static_cast<unsigned char>(option.shortName_),
                           option.argRequired_ ? ACE_Get_Opt::ARG_REQUIRED : ACE_Get_Opt::NO_ARG);
  }
  if (registration != 0) {
    ZEL_LOG_ERROR("error setting up command line parser");
    return -1;
  }
  int count = 0;
  bool failed = false;
  for (int c; (c = parser()) != EOF;) {
    const std::string option = parser.last_option() ? parser.last_option() : "";
    if (c == '?') {
      std::cout << option << " is not a valid option" << std::endl;
      // Parsing continues after an error, so one run shows all the wrong options; the failure is
      // returned at the end.
      failed = true;
      continue;
    }
    if (c == ':') {
      std::cout << "-" << option << " requires an argument" << std::endl;
      failed = true;
      continue;
    }
    auto entry = roptionMap.begin();
    while (entry != roptionMap.end() &&
           static_cast<unsigned char>(entry->second.shortName_) != static_cast<unsigned>(c))
      ++entry;
    if (entry == roptionMap.end()) continue;
    const char* arg = parser.opt_arg();
    // A flag is stored as "1", so the getters can tell that it was given.
    const std::string value = entry->second.argRequired_ ? (arg ? arg : "") : "1";
    // A leading dash is taken as the next option swallowed as a value. Negative numbers are
    // refused for the same reason: "--wait -5" ends here.
    if (!value.empty() && value[0] == '-') {
      std::cout << "-" << option << " requires an argument " << std::endl;
      failed = true;
      continue;
    }
    packageOptArgList_[entry->first].push_back(value);
    ++count;
  }
  // The parser permutes argv_ so that plain arguments end up behind the options; from opt_ind on,
  // only those are left.
  for (int i = parser.opt_ind(); i < argc_; ++i) {
    packageArgList_.push_back(argv_[i]);
    ++count;
  }
  // An empty command line is a failure too.
  return failed || count == 0 ? -1 : count;
}

int PackageConfig::displayHelp(const std::map<std::string, OptionStruct>& roptionMap) const {
  const OptionStruct* arguments = nullptr;
  std::cout << "Usage : " << (argc_ > 0 ? argv_[0] : "") << " ";
  // Two passes put the mandatory options first and the bracketed optional ones after them; within
  // each pass the order is that of the long names.
  for (const bool mandatory : {true, false}) {
    for (const auto& entry : roptionMap) {
      const OptionStruct& option = entry.second;
      if (entry.first == NON_OPTIONAL_ARG) {
        arguments = &option;
        continue;
      }
      if (option.mandatory_ != mandatory) continue;
      if (!mandatory) std::cout << "[";
      std::cout << optionForm(entry.first, option);
      if (option.argRequired_) std::cout << " " << option.argument_;
      std::cout << (mandatory ? " " : "] ");
    }
  }
  if (arguments) std::cout << arguments->argument_ << " ";
  std::cout << "\n\nMandatory options:\n";
  for (const auto& entry : roptionMap)
    if (entry.first != NON_OPTIONAL_ARG && entry.second.mandatory_)
      describe(entry.first, entry.second);
  std::cout << "\nAdditional Options:\n";
  for (const auto& entry : roptionMap)
    if (entry.first != NON_OPTIONAL_ARG && !entry.second.mandatory_)
      describe(entry.first, entry.second);
  if (arguments)
    std::cout << "\nArguments : \n"
              << arguments->argument_ << "\n\t" << arguments->helpText_ << "\n";
  std::cout.flush();
  return 0;
}

// Shows the owned words, so the program name is the reduced one, and after initConfig the order is
// the permuted one.
int PackageConfig::displayCommandLine() const {
  std::string words;
  for (int i = 0; i < argc_; ++i) words += std::string(argv_[i]) + " ";
  ZEL_LOG_INFO("The program has been launched with %s", words.c_str());
  return 0;
}

int PackageConfig::getArgString(std::vector<std::string>& rvalueList) const {
  if (packageArgList_.empty()) return -1;
  rvalueList = packageArgList_;
  return 0;
}

// For a repeated option this overload gives the first value; the one with a vector gives all of
// them in command line order. On -1 the caller's variable is left as it was, which lets callers
// preset a default.
int PackageConfig::getString(std::string parameter, std::string& rvalue) const {
  auto it = packageOptArgList_.find(parameter);
  if (it == packageOptArgList_.end() || it->second.empty()) return -1;
  rvalue = it->second.front();
  return 0;
}

int PackageConfig::getString(std::string parameter, std::vector<std::string>& rvalueList) const {
  auto it = packageOptArgList_.find(parameter);
  if (it == packageOptArgList_.end() || it->second.empty()) return -1;
  rvalueList = it->second;
  return 0;
}

int PackageConfig::getInt(std::string parameter, int& rvalue) const {
  std::string text;
  if (getString(parameter, text) != 0) return -1;
  std::istringstream in(text);
  // Read into a local, because a failed extraction can overwrite its target and rvalue must stay
  // untouched.
  int value;
  if (!(in >> value)) {
    const std::string message = "Value " + text + " is not correct ";
    ZEL_LOG_ERROR("%s", message.c_str());
    return -1;
  }
  rvalue = value;
  return 0;
}

int PackageConfig::getTime(std::string parameter, double& rvalue, bool& utcTime) const {
  std::string text;
  if (getString(parameter, text) != 0) return -1;
  const TimeStamp stamp(text.c_str());
  if (stamp.status() != 0) {
    ZEL_LOG_ERROR("The time value %s is not correct", text.c_str());
    return -1;
  }
  rvalue = stamp.mjd_;
  // Ten characters is the length of a bare date such as 2005-03-14, which gives false; a longer
  // text with a time of day gives true. setUpCreate shifts the end time only in the false case.
  utcTime = text.size() != 10;
  return 0;
}
