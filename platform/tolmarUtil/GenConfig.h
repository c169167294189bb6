// Command-line options of a program, declared by long name and parsed with
// getopt_long: each occurrence of an option adds its value (a flag adds "1") to the
// option's value list, so a program can tell an absent option from one given twice.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

class GenConfig {
 public:
  struct OptionStruct {
    OptionStruct(char shortName, const std::string& argument, bool mandatory, bool argRequired,
                 const std::string& helpText, const std::string& defaultValue);

    char shortName_;
    std::string argument_;  // name of the value in the help text; empty for a flag
    bool mandatory_;
    bool argRequired_;
    std::string helpText_;
    std::list<std::string> availValues_;  // filled by parseCommandLine
    std::string defaultValue_;
  };

  // The arguments are kept (not copied): they must outlive the object.
  GenConfig(int argc, char** argv);
  virtual ~GenConfig();

  // 0 when every argument is a declared option with its value and every mandatory
  // option was given; non-zero otherwise, with the reason on standard error when
  // verbose. Values of an earlier parse are dropped first.
  int parseCommandLine(bool verbose);
  // One line per option, in declaration order, on standard output.
  void displayHelp() const;

 protected:
  // Declares an option; a second declaration of a long name replaces the first.
  void addOption(const std::string& longName, const OptionStruct& option);

  // Option table by long name; optionOrder_ keeps the declaration order.
  std::map<std::string, OptionStruct> optionMap_;
  std::vector<std::string> optionOrder_;

 private:
  int argc_;
  char** argv_;
};
