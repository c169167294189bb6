// The packer's command line: parsed against an option table of one mode, typed
// lookups of the values, the help of a table and the logged command line.
#pragma once

#include <map>
#include <string>
#include <vector>

class PackageConfig {
 public:
  // One option of a table; a blank shortName_ means a long form only.
  class OptionStruct {
   public:
    OptionStruct() = default;
    OptionStruct(char shortName, std::string argument, bool mandatory, bool argRequired,
                 std::string helpText);
    OptionStruct(const OptionStruct&) = default;
    OptionStruct& operator=(const OptionStruct&) = default;

    char shortName_ = ' ';
    std::string argument_;
    bool mandatory_ = false;
    bool argRequired_ = false;
    std::string helpText_;
  };

  // Key of the table entry that describes the non-option arguments.
  static const std::string NON_OPTIONAL_ARG;

  PackageConfig(int argc, const char** argv);
  // A copy starts with empty parsed lists.
  PackageConfig(const PackageConfig& other);
  PackageConfig& operator=(const PackageConfig& other);
  ~PackageConfig();

  // The options and arguments recorded, or -1 on a parsing error or when nothing was
  // given. Options without a letter get the codes 0, 1 ... written into the table.
  int initConfig(std::map<std::string, OptionStruct>& roptionMap);
  int displayHelp(const std::map<std::string, OptionStruct>& roptionMap) const;
  int displayCommandLine() const;

  int getArgString(std::vector<std::string>& rvalueList) const;
  int getString(std::string parameter, std::string& rvalue) const;
  int getString(std::string parameter, std::vector<std::string>& rvalueList) const;
  int getInt(std::string parameter, int& rvalue) const;
  int getTime(std::string parameter, double& rvalue, bool& utcTime) const;

  // The short-option string the parser gets for a table (":" first).
  static std::string shortOptions(const std::map<std::string, OptionStruct>& roptionMap);

 private:
  void copyWords(int argc, const char* const* argv, bool reduceFirst);
  void freeWords();

  std::vector<std::string> packageArgList_;
  std::map<std::string, std::vector<std::string>> packageOptArgList_;
  int argc_ = 0;
  char** argv_ = nullptr;
};
