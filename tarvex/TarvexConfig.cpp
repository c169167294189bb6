/*
 * Fills four maps, one per value type, from the command line and then from the [Tarvex] section of
 * the file named there. The four static tables drive the second step: each row says whether the
 * file is asked for a parameter and what applies when it gives none. initConfig() runs the steps
 * in order and stops at the first failure, and the getters are meant for use after it has returned
 * 0. Errors in the user's input come back as -1, while a wrong name or a contradictory table row
 * aborts the process.
 */
#include "TarvexConfig.h"

#include <ace/Get_Opt.h>
#include <ace/OS_NS_stdlib.h>
#include <sys/stat.h>

#include <iostream>

#include "TarvexFatal.h"
#include "ZelLog.h"
#include "ZelProperties.h"

namespace {

// This name lives in stringConfigMap beside the file's own parameters but has no row in
// stringParams, so the file cannot redirect the program to another file.
const char* const CONFIGURATION_FILE_PATH = "ConfigurationFilePath";
const char* const CONFIG_SECTION = "Tarvex";
const char* const PASSWORD_PARAMETER = "DBPassword";

// Shared by the four getters; the getter argument only names the caller in the fatal message. The
// macro ends the process, so the return below it never dereferences end().
template <typename T>
T lookUp(const std::map<std::string, T>& map, const std::string& name, const char* getter) {
  const auto found = map.find(name);
  if (found == map.end()) {
    TARVEX_FATAL_ABORT("TarvexConfig::%s() - parameter \"%s\" could not be found.", getter,
                       name.c_str());
  }
  return found->second;
}

}  // namespace

// clang-format off
const TarvexConfig::Parameter<std::string> TarvexConfig::stringParams[numStringParams] = {
  {"ABFileExtension",               true,  true,  ".ab"},
  {"SubmissionDir",                 true,  false, ""},
  {"ProcessingDir",                 true,  false, ""},
  {"ScheduledDir",                  true,  false, ""},
  {"StagingDir",                    true,  false, ""},
  {"FailureDir",                    true,  false, ""},
  {"LoggingControlFlags",           true,  true,  "STDERR|OSTREAM"},
  {"LogMessagePriorities",          true,  true,  "DEBUG|INFO|WARNING|ERROR|CRITICAL"},
  {"LogFileName",                   true,  true,  "tarvex.log"},
  {"ReplicationRequestSubmitterID", false, true,  "Tarvex"},
  {"DBServer",                      true,  false, ""},
  {"DBUser",                        true,  false, ""},
  {"DBPassword",                    true,  false, ""},
  {"DBTableName",                   true,  false, ""},
  {"CondorUser",                    true,  false, ""},
  {"CondorBaseDir",                 true,  false, ""},
  {"ProcessABCmd",                  true,  false, ""},
  {"JoinABCmd",                     true,  false, ""},
  {"CondorSubmitCmd",               true,  false, ""},
  {"CondorSubmitDAGCmd",            true,  false, ""},
};

// The array sizes come from constants in the header, which must change together with the rows. Too
// many rows do not compile, but too few do: with a size of 4 and these three rows, the fourth
// entry would have a null name and both flags false, and readConfigParams() would abort on it at
// start-up. A bare number given to ACE_Time_Value counts whole seconds.
const TarvexConfig::Parameter<ACE_Time_Value> TarvexConfig::aceTimeValueParams[numAceTimeValueParams] = {
  {"SubmissionDirPollingInterval", true, true, ACE_Time_Value(10)},
  {"StagingDirPollingInterval",    true, true, ACE_Time_Value(10)},
  {"DBProblemPausePeriod",         true, true, ACE_Time_Value(10)},
};

// The first flag is configurable, the second hasDefault. The four rows that start with false stay
// at 1 thread whatever the file says, because readConfigParams() does not ask the store for them.
const TarvexConfig::Parameter<std::uint32_t> TarvexConfig::unsignedIntegerParams[numUnsignedIntegerParams] = {
  {"NumABParserTaskThreads",     true,  true, 1},
  {"NumFrameRequestTaskThreads", true,  true, 1},
  {"NumFrameArrivalTaskThreads", false, true, 1},
  {"NumCondorSubmitTaskThreads", false, true, 1},
  {"NumABFailureTaskThreads",    false, true, 1},
  {"NumEndTaskThreads",          false, true, 1},
  {"NumFITSExtensions",          true,  true, 1},
};

const TarvexConfig::Parameter<bool> TarvexConfig::boolParams[numBoolParams] = {
  {"PerformABPrioritisation", false, true, false},
};
// clang-format on

TarvexConfig::TarvexConfig() { stringConfigMap[CONFIGURATION_FILE_PATH] = ""; }

// The order is fixed by what each step needs: the path must be parsed before it can be checked,
// and checked before the file can be loaded. Parse errors print their own usage text, so help is
// added here only for a missing path.
int TarvexConfig::initConfig(int argc, char** argv) {
  if (parseCmdLine(argc, argv) == -1) {
    ZEL_LOG_ERROR("TarvexConfig::initConfig() - command line parsing failed.");
    return -1;
  }
  ZEL_LOG_INFO("TarvexConfig::initConfig() - command line parsed.");

  if (checkCmdLineConfig() == -1) {
    ZEL_LOG_ERROR("TarvexConfig::initConfig() - command line is incomplete.");
    printCmdLineHelp();
    return -1;
  }
  ZEL_LOG_INFO("TarvexConfig::initConfig() - command line is complete.");

  if (readConfigFile() == -1) {
    ZEL_LOG_ERROR("TarvexConfig::initConfig() - unable to load configuration from file.");
    printConfigFileHelp();
    return -1;
  }
  ZEL_LOG_INFO("TarvexConfig::initConfig() - loaded configuration from file.");

  if (checkFullConfig() == -1) {
    ZEL_LOG_ERROR("TarvexConfig::initConfig() - configuration is incomplete.");
    return -1;
  }
  ZEL_LOG_INFO("TarvexConfig::initConfig() - configuration complete.");
  return 0;
}

// The trailing 1 makes the parser skip the program name, and the 0 turns off its own error
// messages, since the cases below log and print theirs. Parsing ends at the first bad argument.
int TarvexConfig::parseCmdLine(int argc, char** argv) {
  // "-": non-options come back in order as code 1; ":": a missing argument is ':'.
  ACE_Get_Opt getOpt(argc, argv, ACE_TEXT("-:c:h"), 1, 0);
  // Each long option is tied to its short letter, so --configuration arrives in the switch as 'c'
  // and needs no case of its own.
  if (getOpt.long_option(ACE_TEXT("configuration"), 'c', ACE_Get_Opt::ARG_REQUIRED) == -1 ||
      getOpt.long_option(ACE_TEXT("help"), 'h', ACE_Get_Opt::NO_ARG) == -1) {
    ZEL_LOG_ERROR("TarvexConfig::parseCmdLine() - error setting up command line parser.");
    return -1;
  }

  ZEL_LOG_INFO("TarvexConfig::parseCmdLine() - parsing command line.");
  int option;
  while ((option = getOpt()) != EOF) {
    // last_option() may be null, and a std::string must not be built from a null pointer.
    const std::string optionName =
        getOpt.last_option() ? ACE_TEXT_ALWAYS_CHAR(getOpt.last_option()) : "";
    switch (option) {
      case 'c':
        // A repeated option overwrites the earlier one: "-c a.ini -c b.ini" leaves b.ini.
        stringConfigMap[CONFIGURATION_FILE_PATH] = ACE_TEXT_ALWAYS_CHAR(getOpt.opt_arg());
        ZEL_LOG_INFO("TarvexConfig::parseCmdLine() - using configuration file: %s",
                     stringConfigMap[CONFIGURATION_FILE_PATH].c_str());
        break;
      // Help takes effect as soon as it is met, so a path is not required with it. A bad option
      // standing before it still fails first.
      case 'h':
        ZEL_LOG_INFO("TarvexConfig::parseCmdLine() - usage information requested.");
        printCmdLineHelp();
        printConfigFileHelp();
        ZEL_LOG_INFO("Tarvex: exiting normally.");
        ACE_OS::exit(0);
        break;
      case 1:
        ZEL_LOG_ERROR(
            "TarvexConfig::parseCmdLine() - command line should not contain non-options.");
        std::cerr << "Command line should not contain non-options." << std::endl;
        std::cerr << std::endl;
        printCmdLineHelp();
        return -1;
      case ':':
        ZEL_LOG_ERROR("TarvexConfig::parseCmdLine() - option \"%s\" requires an argument.",
                      optionName.c_str());
        std::cerr << "Command line option \"" << optionName << "\" requires an argument."
                  << std::endl;
        std::cerr << std::endl;
        printCmdLineHelp();
        return -1;
      default:
        ZEL_LOG_ERROR("TarvexConfig::parseCmdLine() - option \"%s\" not recognised.",
                      optionName.c_str());
        std::cerr << "Command line option \"" << optionName << "\" not recognised." << std::endl;
        std::cerr << std::endl;
        printCmdLineHelp();
        return -1;
    }
  }
  return 0;
}

// Without -c the constructor's empty entry is still in the map, so a forgotten option ends here as
// an ordinary error; without that entry getString() would abort.
int TarvexConfig::checkCmdLineConfig() const {
  if (getString(CONFIGURATION_FILE_PATH).empty()) {
    ZEL_LOG_ERROR("TarvexConfig::checkCmdLineConfig() - path to configuration file is empty.");
    return -1;
  }
  return 0;
}

// The section has to be open before the first get(), which already happens in
// checkPasswordFileMode(). That check precedes the tables, so a file with too wide permissions is
// refused before any parameter is stored. A failure in a later table leaves the maps of the
// earlier ones filled, so after -1 the object must not be used as a configuration.
int TarvexConfig::readConfigFile() {
  ZelProperties* store = ZelProperties::instance();
  if (store == nullptr || store->status() != 0) {
    ZEL_LOG_ERROR("TarvexConfig::readConfigFile() - ZelProperties instance is not usable.");
    return -1;
  }
  const std::string path = getString(CONFIGURATION_FILE_PATH);
  if (store->load(path) == -1) {
    ZEL_LOG_ERROR("TarvexConfig::readConfigFile() - unable to open configuration file.");
    return -1;
  }
  if (store->open_section(CONFIG_SECTION) == -1) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - unable to open configuration file section \"[Tarvex]\".");
    return -1;
  }
  if (checkPasswordFileMode(*store, path) == -1) return -1;

  if (readConfigParams(*store, numStringParams, stringParams, stringConfigMap) == -1) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - error reading configuration parameters of type "
        "std::string.");
    return -1;
  }
  if (readConfigParams(*store, numAceTimeValueParams, aceTimeValueParams, aceTimeValueConfigMap) ==
      -1) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - error reading configuration parameters of type "
        "ACE_Time_Value.");
    return -1;
  }
  if (readConfigParams(*store, numUnsignedIntegerParams, unsignedIntegerParams,
                       unsignedIntegerConfigMap) == -1) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - error reading configuration parameters of type unsigned "
        "integer.");
    return -1;
  }
  if (readConfigParams(*store, numBoolParams, boolParams, boolConfigMap) == -1) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - error reading configuration parameters of type bool.");
    return -1;
  }
  return 0;
}

// The password is fetched only to learn whether the file holds one; its value is not used here. A
// file without it passes whatever its mode, and readConfigParams() then rejects it.
int TarvexConfig::checkPasswordFileMode(ZelProperties& store, const std::string& path) const {
  std::string password;
  if (store.get(PASSWORD_PARAMETER, password) != 0)
    return 0;  // a missing password is reported as mandatory
  // stat() follows symbolic links, so the mode tested is that of the file itself and not of a link
  // to it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - cannot check the permissions of configuration file [%s] "
        "[%m].",
        path.c_str());
    return -1;
  }
  // Either read bit is enough to refuse: 0600 passes, while 0640 and 0604 fail.
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    ZEL_LOG_ERROR(
        "TarvexConfig::readConfigFile() - configuration file [%s] holds \"DBPassword\" but is "
        "readable by group or "
        "others; restrict its permissions (for example chmod 600).",
        path.c_str());
    return -1;
  }
  return 0;
}

int TarvexConfig::checkFullConfig() const {
  ZEL_LOG_WARN("TarvexConfig::checkFullConfig() - THIS METHOD IS A STUB.");
  return 0;
}

// Puts every row of one table into its map or returns -1 at the first mandatory one that is not
// available. A missing LogFileName becomes "tarvex.log", whereas a missing DBServer ends the
// start.
template <typename T>
int TarvexConfig::readConfigParams(ZelProperties& store, unsigned count, const Parameter<T>* table,
                                   std::map<std::string, T>& map) {
  for (unsigned i = 0; i < count; ++i) {
    const Parameter<T>& param = table[i];
    if (param.configurable) {
      // This copy only gives get() something to write to. When get() fails, the table's default is
      // stored and not this variable, so a half-written value cannot reach the map.
      T value = param.defaultValue;
      if (store.get(param.name, value) == 0) {
        ZEL_LOG_DEBUG(
            "TarvexConfig::readConfigParams() - read parameter \"%s\" from configuration file.",
            param.name);
        map[param.name] = value;
        continue;
      }
      if (!param.hasDefault) {
        ZEL_LOG_ERROR(
            "TarvexConfig::readConfigParams() - mandatory parameter \"%s\" could not be read from "
            "configuration file.",
            param.name);
        return -1;
      }
    } else if (!param.hasDefault) {
      // Such a row could never receive a value, whatever the user writes, so it is treated as a
      // mistake in the table.
      TARVEX_FATAL_ABORT(
          "TarvexConfig::readConfigParams() - parameter \"%s\" must be user configurable or have a "
          "default value.",
          param.name);
    }
    ZEL_LOG_DEBUG("TarvexConfig::readConfigParams() - set parameter \"%s\" to default value.",
                  param.name);
    map[param.name] = param.defaultValue;
  }
  return 0;
}

// Each getter searches only the map of its own type. Asking getString() for "DBProblemPausePeriod"
// therefore aborts, although the parameter exists as a time value.
std::string TarvexConfig::getString(std::string name) const {
  return lookUp(stringConfigMap, name, "getString");
}

ACE_Time_Value TarvexConfig::getAceTimeValue(std::string name) const {
  return lookUp(aceTimeValueConfigMap, name, "getAceTimeValue");
}

std::uint32_t TarvexConfig::getUnsignedInt(std::string name) const {
  return lookUp(unsignedIntegerConfigMap, name, "getUnsignedInt");
}

bool TarvexConfig::getBool(std::string name) const {
  return lookUp(boolConfigMap, name, "getBool");
}

// Nothing ties this text to the parser: a new option needs a change here, in the option string and
// in the long_option() calls of parseCmdLine().
void TarvexConfig::printCmdLineHelp() {
  std::cerr << "TARVEX USAGE\n"
               "\n"
               "    tarvex OPTIONS\n"
               "\n"
               "Mandatory options:\n"
               "-c FILENAME\n"
               "--configuration FILENAME\n"
               "    Specifies the path to the Tarvex configuration file.\n"
               "\n"
               "Additional options:\n"
               "-h\n"
               "--help\n"
               "    Print usage information and configuration file options.\n"
               "\n"
               "Long-format options may be abbreviated to their shortest unique form.\n"
               "\n"
            << std::flush;
}

void TarvexConfig::printConfigFileHelp() {
  std::cerr << "WARNING: TarvexConfig::printConfigFileHelp() IS A STUB." << std::endl;
}
