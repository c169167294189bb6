// Hask's options and its parameter list: which values to compute for each frame,
// read from the file named by ZEL_QCM_CONF.
#pragma once

#include <map>
#include <string>

#include "GenConfig.h"

class HaskFrameAnalyserConfig : public GenConfig {
 public:
  static const std::string HELP_OPTION;
  static const std::string ARSYSTEM_ALIAS_OPTION;
  static const std::string OB_REP2_ALIAS_OPTION;
  static const std::string AMBIENT_ALIAS_OPTION;
  static const std::string HEADER_OPTION;
  static const std::string NO_LOG_OPTION;
  static const std::string VERBOSE_LEVEL_OPTION;
  static const std::string LOG_FILE_OPTION;
  static const std::string DIRECTORY_OPTION;
  static const std::string RESULT_FILE_OPTION;
  static const std::string ONLY_MEASURED_OPTION;
  static const std::string VERSION_OPTION;

  struct ParamKeyFactor {
    ParamKeyFactor(const std::string& keyword, double convFactor)
        : keyword_(keyword), convFactor_(convFactor) {}
    std::string keyword_;
    double convFactor_;
  };

  HaskFrameAnalyserConfig(int argc, char** argv);
  ~HaskFrameAnalyserConfig() override;

  bool isHelp() const;
  bool isVersion() const;
  bool isHeader() const;
  bool isOnlyMeasured() const;
  bool noLogging() const;
  std::string getResultFile() const;
  std::string getPolledDir() const;
  std::string getArSystemAlias() const;
  std::string getObRep2Alias() const;
  std::string getAmbientAlias() const;
  int getVerboseLevel() const;
  std::string getLogFile() const;

  // Adds the list's entries to rparamKeyList (an earlier entry of a name stays);
  // 0, or -1 when the list cannot be read.
  int getParamKeyList(std::map<std::string, ParamKeyFactor>& rparamKeyList) const;

 private:
  bool isFlagSet(const std::string& longName) const;
  // The option's value when it was given exactly once.
  bool singleValue(const std::string& longName, std::string& value) const;
};
