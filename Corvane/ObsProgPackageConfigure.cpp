// The package object's life and its configuration: the option tables of the five
// modes, the logging set-up, the version and help texts, the mode tests and the
// diagnosis of a command line that fits no mode.
#include <ace/Log_Msg.h>

#include <cstdio>
#include <iostream>

#include "ObsProgPackageSyb.h"
#include "ZelLogConfig.h"

namespace {

using Option = PackageConfig::OptionStruct;
using OptionMap = std::map<std::string, Option>;

// These names serve both as keys of the option tables and as arguments of the configuration's
// getters, so a changed name stays consistent between them. They are written without the leading
// dashes.
const char* const PACKAGE_NAME_OPTION = "pid";
const char* const MEDIA_TYPE_OPTION = "media_id";
const char* const COPIES_NB_OPTION = "num_copies";
const char* const ADD_FILE_OPTION = "add";
const char* const ADDITIONAL_FILE_OPTION = "file";
const char* const SUSPEND_FILE_OPTION = "suspend";
const char* const RESTORE_FILE_OPTION = "restore";
const char* const START_TIME_OPTION = "starttime";
const char* const END_TIME_OPTION = "endtime";
const char* const STAGING_AREA_OPTION = "dir";
const char* const REDUCED_DATA_LOCATION_OPTION = "reduceddatalocation";
const char* const LOGNAME_OPTION = "logname";
const char* const VERBOSE_OPTION = "verbose";
const char* const DBALIAS_OPTION = "dbalias";
const char* const WAIT_OPTION = "wait";
const char* const VERSION_OPTION = "version";
const char* const CONTENT_OPTION = "content";
const char* const HELP_OPTION = "help";

// The media tools read a unit name format and a package directory name to 32
// characters; the format adds "%.3d" to the name.
const size_t MAX_PACKAGE_NAME = 28;

const char* const TIME_PLACEHOLDER = "<YYYY-MM-DD[Thh:mm:ss]>";
const char* const WILDCARD_TEXT =
    " For a remote file the syntax is hostName:filePath. Wildcards are supported as in bash "
    "for local files/directories, for remote files/directories only a trailing * is valid. "
    "Directories are scanned recursively";

// REQUESTED answers --help, ERROR_FORM goes with a command line that was refused, and FALLBACK is
// for one that points to no mode. The form changes only the section titles.
enum HelpForm { REQUESTED, ERROR_FORM, FALLBACK };

// One table per mode, plus the union of them with --version and --help. The first parse uses the
// union because the mode is not known yet; the single tables serve the help and the narrower parse
// of the diagnosis.
struct Tables {
  OptionMap optionCreatePackageMap, optionAddPackageMap, optionSuspendPackageMap,
      optionRestorePackageMap, optionListContentPackageMap, allOptionMap;
};

// Puts in the options shared by the five modes. The first flag of an Option marks what a mode
// cannot do without, the second whether the option takes a value: --pid has true and true,
// --logname false and true.
void addCommon(OptionMap& table) {
  table[PACKAGE_NAME_OPTION] = Option('p', "<identifier>", true, true, "package identifier");
  table[STAGING_AREA_OPTION] =
      Option('d', "<dir>", true, true, "staging area where the package is stored");
  table[LOGNAME_OPTION] =
      Option('l', "<logfile>", false, true, "name of the log file (standard output as default)");
  table[VERBOSE_OPTION] = Option('v', "<0,1 or 2>", false, true, "verbose level (0 as default)");
  table[DBALIAS_OPTION] = Option('b', "<alias>", false, true,
                                 "database alias to retrieve database connection parameters "
                                 "(BRELREP as default)");
}

// Builds the table of a mode chosen by a flag without a value. An empty argumentsHelp means that
// the mode takes no file names, as for --content, and the table then has no entry for plain
// arguments.
void addFlagMode(OptionMap& table, const char* flag, char letter, const std::string& flagHelp,
                 const std::string& argumentsHelp) {
  addCommon(table);
  table[flag] = Option(letter, "", true, false, flagHelp);
  if (!argumentsHelp.empty())
    table[PackageConfig::NON_OPTIONAL_ARG] =
        Option(' ', "<file name(s)>", true, true, argumentsHelp);
}

// Returns fresh tables at each call, so a caller may extend the help texts of its own copy, as
// configure does with the media types.
Tables buildTables() {
  Tables t;
  addCommon(t.optionCreatePackageMap);
  t.optionCreatePackageMap[MEDIA_TYPE_OPTION] =
      Option('m', "<media type>", true, true, "type of media : ");
  t.optionCreatePackageMap[START_TIME_OPTION] =
      Option('s', TIME_PLACEHOLDER, true, true, "start time of the files retrieval");
  t.optionCreatePackageMap[END_TIME_OPTION] =
      Option('e', TIME_PLACEHOLDER, false, true,
             "end time of the files retrieval (start time+one day as default)");
  t.optionCreatePackageMap[COPIES_NB_OPTION] =
      Option('n', "<number>", false, true, "number of copies (1 as default)");
  t.optionCreatePackageMap[ADDITIONAL_FILE_OPTION] =
      Option('f', "<file name>", false, true,
             std::string("additional file(s) that shall be included.") + WILDCARD_TEXT);
  t.optionCreatePackageMap[REDUCED_DATA_LOCATION_OPTION] =
      Option('x', "<host1:/dir,host2:/dir...>", false, true,
             "a comma separated list of remote locations containing reduced data");
  t.optionCreatePackageMap[WAIT_OPTION] =
      Option('w', "<minutes>", false, true, "sleep time in daemon mode (10 mn as default)");
  t.optionCreatePackageMap[PackageConfig::NON_OPTIONAL_ARG] =
      Option(' ', "<run id(s)>", true, true, "run(s) whose files shall be retrieved");
  addFlagMode(
      t.optionAddPackageMap, ADD_FILE_OPTION, 'a', "add files flag",
      std::string("files or directories that shall be added to the package.") + WILDCARD_TEXT);
  addFlagMode(t.optionSuspendPackageMap, SUSPEND_FILE_OPTION, 'u', "suspend files flag",
              "files or directories that shall be suspended from the package");
  addFlagMode(t.optionRestorePackageMap, RESTORE_FILE_OPTION, 'r', "restore files flag",
              "files or directories that shall be restored in the package");
  addFlagMode(t.optionListContentPackageMap, CONTENT_OPTION, 'c', "package content list flag", "");
  // The blank short name marks an option that has only its long form; printAllHelp prints
  // --version without a letter accordingly.
  t.allOptionMap[VERSION_OPTION] = Option(' ', "", false, false, "version number");
  t.allOptionMap[HELP_OPTION] =
      Option('h', "", false, false, "Print usage information and configuration file options.");
  for (const OptionMap* table :
       {&t.optionCreatePackageMap, &t.optionAddPackageMap, &t.optionSuspendPackageMap,
        &t.optionRestorePackageMap, &t.optionListContentPackageMap})
    t.allOptionMap.insert(table->begin(), table->end());
  return t;
}

// The mode indexes TEXTS and must lie between 0 and 5. The order follows the Operation codes,
// FETCH 0 to CONTENT 4, because configure passes an operation straight in as the mode; 5 is the
// miscellaneous section.
std::string sectionTitle(HelpForm form, int mode) {
  static const char* const TEXTS[] = {"To create a package ",
                                      "To add files to an existing package ",
                                      "To suspend files from an existing package ",
                                      "To restore files in an existing package ",
                                      "To list the content of a package ",
                                      "Miscellaneous "};
  // The fallback form of this title has two blanks before "package"; the other forms have one.
  if (form == FALLBACK && mode == 4) return "* To list the content of a  package ";
  return std::string(form == REQUESTED ? " * " : "* ") + TEXTS[mode];
}

// Prints the five mode sections from their own tables and then the miscellaneous one by hand, as
// --help and --version stand only in the union table.
void printAllHelp(const PackageConfig& config, const Tables& t, HelpForm form) {
  std::cout << "\n";
  const OptionMap* tables[] = {&t.optionCreatePackageMap, &t.optionAddPackageMap,
                               &t.optionSuspendPackageMap, &t.optionRestorePackageMap,
                               &t.optionListContentPackageMap};
  for (int mode = 0; mode < 5; ++mode) {
    std::cout << sectionTitle(form, mode) << "\n";
    config.displayHelp(*tables[mode]);
    std::cout << "\n\n";
  }
  // at() throws for a missing key, so buildTables has to keep both the help and the version entry.
  const Option& help = t.allOptionMap.at(HELP_OPTION);
  std::cout << sectionTitle(form, 5) << "\n"
            << "--help or -" << help.shortName_ << "\n\t" << help.helpText_ << "\n"
            << "--version\n\t" << t.allOptionMap.at(VERSION_OPTION).helpText_ << std::endl;
}

// Tells whether the option can be read, whatever its value. It serves for plain flags such as
// --add too.
bool given(const PackageConfig& config, const char* option) {
  std::string value;
  return config.getString(option, value) == 0;
}

// An absent time and one that getTime refuses give the same false, so the diagnosis reports both
// as missing.
bool validTime(const PackageConfig& config, const char* option) {
  double mjd;
  bool utc;
  return config.getTime(option, mjd, utc) == 0;
}

bool hasArguments(const PackageConfig& config) {
  std::vector<std::string> values;
  return config.getArgString(values) == 0;
}

// Names each missing item of a flag mode on its own line. withFiles is false for the content mode,
// which needs no file names.
void missingFlagModeItems(const PackageConfig& config, bool withFiles) {
  if (!given(config, PACKAGE_NAME_OPTION)) std::cout << "--pid is missing" << std::endl;
  if (withFiles && !hasArguments(config)) std::cout << "<file name(s)> is missing " << std::endl;
  if (!given(config, STAGING_AREA_OPTION)) std::cout << "--dir is missing " << std::endl;
}

// ACE's logging strategy knows no "STDOUT" flag and leaves its lines on standard
// error; the packer's help promises standard output, where its messages go too.
void toStandardOutput() {
  ACE_Log_Msg* log = ACE_LOG_MSG;
  // The false leaves the ownership of std::cout with the program, so that ACE does not delete it.
  log->msg_ostream(&std::cout, false);
  // Both flags have to change: without clearing STDERR the lines would still go to standard error
  // as well, and without OSTREAM the stream set above would get nothing.
  log->clr_flags(ACE_Log_Msg::STDERR);
  log->set_flags(ACE_Log_Msg::OSTREAM);
}

}  // namespace

// The package holds its own copy of the configuration; configure parses that copy, possibly more
// than once.
template <class OBSERVATION, class STORAGE>
ObsProgPackage<OBSERVATION, STORAGE>::ObsProgPackage(const PackageConfig& config)
    : packageConfig_(config) {}

// The unique_ptrs would release the programmes anyway; clearing here makes them go before the
// other members.
template <class OBSERVATION, class STORAGE>
ObsProgPackage<OBSERVATION, STORAGE>::~ObsProgPackage() {
  // The programmes belong to the package.
  progSet_.clear();
}

// The first problem found is returned, as text that fits after a colon in configure's message. The
// length is counted in bytes, so an accented letter in UTF-8 takes two of the 28. The limit leaves
// room for the four characters of "%.3d": 28 + 4 = 32.
template <class OBSERVATION, class STORAGE>
std::string ObsProgPackage<OBSERVATION, STORAGE>::packageNameProblem(const std::string& name) {
  if (name.empty()) return "it is empty";
  if (name.size() > MAX_PACKAGE_NAME)
    return "it is longer than " + std::to_string(MAX_PACKAGE_NAME) + " characters";
  if (name[0] == '.') return "it begins with \".\"";
  // Read as unsigned, bytes of 0x80 and above stay above 0x20; as signed characters they would be
  // negative and be refused as control characters.
  for (unsigned char c : name) {
    if (c == '/') return "it holds \"/\"";
    // A "%" would be taken for a conversion of its own in the unit name format.
    if (c == '%') return "it holds \"%\"";
    if (c < 0x20 || c == 0x7f) return "it holds a control character";
  }
  return "";
}

template <class OBSERVATION, class STORAGE>
typename ObsProgPackage<OBSERVATION, STORAGE>::OptionMap
ObsProgPackage<OBSERVATION, STORAGE>::allOptionTable() {
  return buildTables().allOptionMap;
}

// Sets priority and destination of the log. configure calls it once with the user's choices and
// again with -1 to silence the log before a diagnosis. It returns -1 when the file cannot be
// opened or the settings are not accepted.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::loggingConfigure(int verboseLevel,
                                                           std::string loggingFile) {
  ZelLogConfig logConfig;
  switch (verboseLevel) {
    case -1:
      logConfig.setPriority("~DEBUG|~INFO|~ERROR");
      break;
    case 1:
      logConfig.setPriority("~DEBUG|INFO|ERROR");
      break;
    case 2:
      logConfig.setPriority("DEBUG|INFO|ERROR");
      break;
    // Takes level 0 and also the values out of range, which are reported further down, once the
    // log works.
    default:
      logConfig.setPriority("~DEBUG|~INFO|ERROR");
  }
  int result = 0;
  if (!loggingFile.empty()) {
    // Tests that the file can be written before the logger gets its name. Append mode creates a
    // missing file and keeps the content of an existing one.
    FILE* file = std::fopen(loggingFile.c_str(), "a");
    if (file) {
      std::fclose(file);
      logConfig.setCtrlFlags("OSTREAM");
      logConfig.setFileName(loggingFile);
    } else {
      std::cout << "Could not open " << loggingFile << std::endl;
      result = -1;
    }
  } else {
    logConfig.setCtrlFlags("STDOUT");
  }
  if (logConfig.configure() != 0) {
    std::cout << "Could not apply logging configuration" << std::flush;
    result = -1;
  } else if (loggingFile.empty()) {
    // Has to follow configure, which sets the destination itself and would undo an earlier change.
    // With a log file the lines belong in the file, so nothing is redirected.
    toStandardOutput();
  }
  // Checked last so that the message goes through the logging just set up. A wrong level is
  // corrected to 0 and does not change the result.
  if (verboseLevel < -1 || verboseLevel > 2) {
    ZEL_LOG_ERROR("Verbose level non correct");
    ZEL_LOG_WARN("Reset verbose level to 0");
  }
  return result;
}

// Parses the command line, starts the log, reads the media types, then finds the first mode whose
// needed options are present and hands over to its set-up. Returns 0 with operationToBePerformed_
// set, or -1 after printing help. Failures of the log and of the media type catalogue are thrown
// as std::string, so the caller must catch that type besides the result.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::configure() {
  Tables t = buildTables();
  PackageConfig& config = packageConfig_;
  // Comes before the logging set-up, which needs the parsed options; a refused command line is
  // therefore answered on standard output alone.
  if (config.initConfig(t.allOptionMap) <= 0) {
    printAllHelp(config, t, ERROR_FORM);
    return -1;
  }
  int verboseLevel = 0;
  // An absent or unreadable level falls back to 0, whatever getInt left in the variable.
  if (config.getInt(VERBOSE_OPTION, verboseLevel) != 0) verboseLevel = 0;
  std::string logFile;
  config.getString(LOGNAME_OPTION, logFile);
  // Must be settled before the first STORAGE is made below, as the alias selects its connection.
  if (config.getString(DBALIAS_OPTION, connAlias_) != 0) connAlias_ = DEFAULT_DB_ALIAS;
  if (loggingConfigure(verboseLevel, logFile) != 0)
    throw std::string("Logging facility configuration failed");
  config.displayCommandLine();

  std::vector<MediaType> types;
  // An empty catalogue is treated like a failed query. This comes before the version and help
  // tests because the help text lists the types.
  if (STORAGE(connAlias_).findAllMediaType(types) <= 0)
    throw std::string("No media type available");
  PackerStop::safePoint();
  std::string listOfMediaType;
  // Builds a list with a blank after each name: "A" and "B" give "A B ", and the help then reads
  // "type of media : A B ".
  for (const MediaType& type : types) listOfMediaType += type.mediaType_ + " ";
  // The union table holds copies of the entries, so the text has to be added in both places.
  t.optionCreatePackageMap[MEDIA_TYPE_OPTION].helpText_ += listOfMediaType;
  t.allOptionMap[MEDIA_TYPE_OPTION].helpText_ += listOfMediaType;

  int flag;
  // Version is tested before help; with both options given, the version alone is printed. NOTHING
  // makes execute return 0 without work.
  if (config.getInt(VERSION_OPTION, flag) == 0) {
    std::cout << "Version : " << VERSION << std::endl;
    operationToBePerformed_ = NOTHING;
    return 0;
  }
  if (config.getInt(HELP_OPTION, flag) == 0) {
    printAllHelp(config, t, REQUESTED);
    operationToBePerformed_ = NOTHING;
    return 0;
  }

  // A mode that fits still refuses a package name it cannot use, before anything
  // is created.
  auto nameRefused = [&](const OptionMap& table, int mode) {
    // An empty text means a usable name. Otherwise the reason and the help of the one mode
    // concerned are printed, and the caller returns -1 before its set-up runs.
    const std::string problem = packageNameProblem(packageName_);
    if (problem.empty()) return false;
    std::cout << "Package name \"" << packageName_ << "\" is not valid: " << problem << " (at most "
              << MAX_PACKAGE_NAME
              << " characters, no \"/\", \"%\" or control character, not beginning with \".\")"
              << std::endl;
    std::cout << sectionTitle(ERROR_FORM, mode) << "\n";
    config.displayHelp(table);
    return true;
  };

  std::vector<std::string> arguments;
  bool utcTimeFlag = false;
  // The create mode is tried first and wins when its options are complete, even if a flag such as
  // --add is also given. The getters fill the fields as the chain is evaluated, so a chain that
  // stops halfway leaves some of them set; the flag modes read the name and the staging area
  // again.
  if (config.getString(PACKAGE_NAME_OPTION, packageName_) == 0 &&
      config.getString(MEDIA_TYPE_OPTION, mediaType_) == 0 && config.getArgString(arguments) == 0 &&
      config.getTime(START_TIME_OPTION, startTime_, utcTimeFlag) == 0 &&
      config.getString(STAGING_AREA_OPTION, stagingArea_) == 0) {
    if (nameRefused(t.optionCreatePackageMap, 0)) return -1;
    operationToBePerformed_ = FETCH;
    return setUpCreate(listOfMediaType, arguments, utcTimeFlag);
  }
  // The order decides which mode wins when several flags are given: add, suspend, restore,
  // content. It must also match flagTables below, since the diagnosis uses one index for both.
  const struct {
    const char* flag;
    Operation operation;
    const OptionMap* table;
    bool withFiles;
  } modes[] = {{ADD_FILE_OPTION, ADD, &t.optionAddPackageMap, true},
               {SUSPEND_FILE_OPTION, SUSPEND, &t.optionSuspendPackageMap, true},
               {RESTORE_FILE_OPTION, RESTORE, &t.optionRestorePackageMap, true},
               {CONTENT_OPTION, CONTENT, &t.optionListContentPackageMap, false}};
  for (const auto& mode : modes) {
    // An incomplete mode is passed over silently here, because a later one may still fit; the
    // missing items are named after the loop.
    if (config.getString(PACKAGE_NAME_OPTION, packageName_) != 0 || !given(config, mode.flag) ||
        config.getString(STAGING_AREA_OPTION, stagingArea_) != 0)
      continue;
    if (mode.withFiles && config.getArgString(arguments) != 0) continue;
    // Checked before operationToBePerformed_ is set, so a refused name leaves no operation chosen.
    if (nameRefused(*mode.table, mode.operation)) return -1;
    operationToBePerformed_ = mode.operation;
    switch (mode.operation) {
      case ADD:
        return setUpAdd(arguments);
      case SUSPEND:
        return setUpSuspendOrRestore(arguments, true);
      case RESTORE:
        return setUpSuspendOrRestore(arguments, false);
      default:
        return setUpContent();
    }
  }

  // No mode fits: say what the options point to.
  loggingConfigure(-1, "");
  // The log was just silenced, so that the repeated parsing and reading do not mix log lines with
  // the messages. A usable start time or a media type points to the create mode; the command line
  // is then parsed again with that mode's table, and the diagnosis goes on only if it is accepted.
  if ((validTime(config, START_TIME_OPTION) || given(config, MEDIA_TYPE_OPTION)) &&
      config.initConfig(t.optionCreatePackageMap) > 0) {
    if (!given(config, PACKAGE_NAME_OPTION)) std::cout << " --pid is missing" << std::endl;
    if (!given(config, MEDIA_TYPE_OPTION)) std::cout << "--media_id is missing" << std::endl;
    // Uses the table's own argument text, so the message names "<run id(s)>" just as the help
    // does.
    if (!hasArguments(config))
      std::cout << t.optionCreatePackageMap[PackageConfig::NON_OPTIONAL_ARG].argument_
                << " is missing " << std::endl;
    if (!validTime(config, START_TIME_OPTION)) std::cout << "--starttime is missing " << std::endl;
    if (!given(config, STAGING_AREA_OPTION)) std::cout << "--dir is missing" << std::endl;
    std::cout << "* To create a package " << std::endl;
    config.displayHelp(t.optionCreatePackageMap);
    std::cout << std::endl;
    return -1;
  }
  // In the order of modes, without the create table; hence the i + 1 for the section title, where
  // 0 is the create mode.
  OptionMap* flagTables[] = {&t.optionAddPackageMap, &t.optionSuspendPackageMap,
                             &t.optionRestorePackageMap, &t.optionListContentPackageMap};
  for (int i = 0; i < 4; ++i) {
    // Takes the first flag given whose own table accepts the command line, and explains that mode
    // alone.
    if (!given(config, modes[i].flag) || config.initConfig(*flagTables[i]) <= 0) continue;
    missingFlagModeItems(config, modes[i].withFiles);
    std::cout << sectionTitle(ERROR_FORM, i + 1) << std::endl;
    config.displayHelp(*flagTables[i]);
    if (i == 0) std::cout << std::endl;
    return -1;
  }
  // Reached when no option pointed to a mode or no single table accepted the command line, so the
  // help of the five modes is shown.
  printAllHelp(config, t, FALLBACK);
  return -1;
}

// The member bodies stand in this source file, where other units cannot instantiate them. A new
// member defined here and called from elsewhere needs its own line, or the link fails with an
// undefined symbol.
template ObsProgPackageSyb::ObsProgPackage(const PackageConfig&);
template ObsProgPackageSyb::~ObsProgPackage();
template std::string ObsProgPackageSyb::packageNameProblem(const std::string&);
template int ObsProgPackageSyb::loggingConfigure(int, std::string);
template int ObsProgPackageSyb::configure();
template ObsProgPackageSyb::OptionMap ObsProgPackageSyb::allOptionTable();
