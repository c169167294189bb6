/*
 * Feeds getopt_long from a table of declared options and sorts what it returns back into that
 * table. Options have to be declared with addOption before the parse, which builds the short and
 * long option descriptions anew on each call, collects values, and then checks for stray arguments
 * and absent mandatory options. An error does not stop the scan, so one run can report several.
 * The help text walks the same declaration order.
 */
#include "GenConfig.h"

#include <getopt.h>

#include <iostream>

GenConfig::OptionStruct::OptionStruct(char shortName, const std::string& argument, bool mandatory,
                                      bool argRequired, const std::string& helpText,
                                      const std::string& defaultValue)
    : shortName_(shortName),
      argument_(argument),
      mandatory_(mandatory),
      argRequired_(argRequired),
      helpText_(helpText),
      defaultValue_(defaultValue) {}

GenConfig::GenConfig(int argc, char** argv) : argc_(argc), argv_(argv) {}

GenConfig::~GenConfig() {}

void GenConfig::addOption(const std::string& longName, const OptionStruct& option) {
  auto found = optionMap_.find(longName);
  // A redeclared option keeps its first place in optionOrder_, so it gets one help line and one
  // entry in the long option array.
  if (found == optionMap_.end()) {
    optionMap_.emplace(longName, option);
    optionOrder_.push_back(longName);
  } else {
    found->second = option;
  }
}

int GenConfig::parseCommandLine(bool verbose) {
  std::string shortOptions = ":";  // a missing value is reported as ':'
  std::vector<struct option> longOptions;
  std::vector<std::string> names;  // index of longOptions -> long name
  for (const std::string& name : optionOrder_) {
    OptionStruct& option = optionMap_.at(name);
    option.availValues_.clear();
    if (option.shortName_ != '\0') {
      shortOptions += option.shortName_;
      if (option.argRequired_) shortOptions += ':';
    }
    names.push_back(name);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const OptionStruct& option = optionMap_.at(names[i]);
    // Codes from 256 up lie above every short option letter and lead back to the name by
    // subtraction: the third option returns 258, which is names[2]. The c_str() pointers stay
    // valid because names is complete before this loop.
    longOptions.push_back({names[i].c_str(), option.argRequired_ ? required_argument : no_argument,
                           nullptr, static_cast<int>(256 + i)});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  int result = 0;
  opterr = 0;
  optind = 0;  // full re-initialisation, so a second parse starts afresh
  for (;;) {
    const int code = getopt_long(argc_, argv_, shortOptions.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      if (verbose) {
        const std::string word = optind > 0 && optind <= argc_ ? argv_[optind - 1] : "";
        std::cerr << (code == '?' ? "Unknown option " : "Missing value for option ") << word
                  << std::endl;
      }
      result = 1;
      continue;
    }
    std::string name;
    if (code >= 256) {
      name = names[static_cast<size_t>(code - 256)];
    } else {
      for (const std::string& candidate : names)
        if (optionMap_.at(candidate).shortName_ == code) name = candidate;
    }
    OptionStruct& option = optionMap_.at(name);
    option.availValues_.push_back(option.argRequired_ ? std::string(optarg) : std::string("1"));
  }
  // With its default ordering getopt_long moves words that are not options to the end, so whatever
  // starts at optind was not consumed.
  for (int i = optind; i < argc_; ++i) {
    if (verbose) std::cerr << "Unexpected argument " << argv_[i] << std::endl;
    result = 1;
  }
  for (const std::string& name : optionOrder_) {
    const OptionStruct& option = optionMap_.at(name);
    // Only values from the command line count here; a default value does not satisfy a mandatory
    // option.
    if (option.mandatory_ && option.availValues_.empty()) {
      if (verbose) std::cerr << "Missing mandatory option --" << name << std::endl;
      result = 1;
    }
  }
  return result;
}

void GenConfig::displayHelp() const {
  for (const std::string& name : optionOrder_) {
    const OptionStruct& option = optionMap_.at(name);
    std::string usage = "  ";
    if (option.shortName_ != '\0') usage += std::string("-") + option.shortName_ + ", ";
    usage += "--" + name;
    if (option.argRequired_) usage += " <" + option.argument_ + ">";
    // Pads to a 34-column usage field; longer usage is not cut and just pushes its help text to
    // the right.
    if (usage.size() < 34) usage.resize(34, ' ');
    std::cout << usage << " " << option.helpText_ << std::endl;
  }
}
