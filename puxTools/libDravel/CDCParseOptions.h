// The data client's front door: reads and checks the command line, sets up the log,
// completes the options with their defaults, loads the configuration file and runs
// exactly one use case. Every stop of its own ends the process with status 0.
#pragma once

#include "CDCCmdLineDescr.h"
#include "DravelTypes.h"

class CDCConfFileInputter;
class Options;

class CDCParseOptions {
 public:
  // Ends the process with status 0 when PUX_MON_DIR is not set.
  CDCParseOptions();
  virtual ~CDCParseOptions();

  // What a use case throws is not caught.
  void parse(t_zel_int argc, t_zel_char* argv[]);

 private:
  friend struct CDCParseOptionsTestAccess;

  void retrieveConfigFilePath();
  // Never null; the caller owns the reader.
  CDCConfFileInputter* fetchConfigFile();
  void applyDefaults(t_zel_int& rerrorCount, Options& roptions,
                     CDCCmdLineDescr& rcmdLineDescr) const;
  void services(CDCCmdLineDescr& rcmdLineDescr);

  t_expression _configFilePath;
  t_expression _defaultLogDir;
  t_expression _applicationName;
  static const char* const _ppoptv[];
};
