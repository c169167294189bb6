/*
 * Turns the command line into one descriptor and hands it to a download. The constructor builds
 * the log path that parse later opens. parse walks the options once, counting bad ones rather than
 * stopping at the first, and applyDefaults then either ends the process on that count or completes
 * the list name and mode. services looks up the login, loads the configuration and picks the use
 * case from the data type, the list name and the outpath.
 */
#include "CDCParseOptions.h"

#include <log4cplus/helpers/loglog.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "CDCBusinessLogic.h"
#include "CDCBusinessLogicUC2.h"
#include "CDCBusinessLogicUC3.h"
#include "CDCBusinessLogicUC4.h"
#include "CDCCheck.h"
#include "CDCConfFileInputter.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "CZelUtilsLogs.h"
#include "DravelLogin.h"
#include "OptArgvIter.h"
#include "Options.h"
#include "SybUtils.h"

namespace {

const char* const kServer = "ZEBSRV";
const char* const kUsageTrailer = " ";

struct MissingText {
  char letter;
  const char* text;
};

// Looked up by option letter, so the order here is free. An option that takes a value has a line
// here, and its letter must match the first character of its entry in _ppoptv.
const MissingText kMissingTexts[] = {
    {'t', " - Data type (h/r/p) not entered - "},
    {'d', " - Date not entered - "},
    {'m', " - Mode (all/service/calib/select/list) not entered - "},
    {'l', " - List not entered - "},
    {'o', " - complete outpath not entered - "},
    {'c', " - Configuration file not entered - "},
    {'p', " - dp_id not entered - "},
    {'w', " - where clause not provided - "},
    {'s', " - date_from not provided - "},
    {'e', " - date_to not provided - "},
    {'L', " - log_level not provided - "},
};

const char* missingText(char letter) {
  for (const MissingText& m : kMissingTexts)
    if (m.letter == letter) return m.text;
  // An empty text rather than null, because the caller appends the result to a string.
  return "";
}

// The descriptor keeps the type as it was typed, so these three tests accept both the short and
// the long spelling.
bool isRaw(const t_expression& type) { return type == "r" || type == "raw_fits"; }
bool isHeader(const t_expression& type) { return type == "h" || type == "header"; }
bool isCalib(const t_expression& type) { return type == "p" || type == "proc_calib"; }

void logError(const t_expression& text) { CZelUtilsLogs::log(ZEL_ERROR_LOG_LEVEL, text); }
void logInfo(const t_expression& text) { CZelUtilsLogs::log(ZEL_INFO_LOG_LEVEL, text); }

// isSet tells an unset variable from one set to nothing, since both return an empty string. The
// callers stop only on the unset one.
t_expression envOrEmpty(const char* name, bool& isSet) {
  const char* value = std::getenv(name);
  isSet = value != nullptr;
  return value ? value : "";
}

struct LevelSetup {
  int maxFileSize;
  int maxBackupIndex;
  const char* message;
};

// Indexed by the numeric log level, so the order must follow the levels from 0 (FATAL) to 5
// (TRACE). For example, -L 4 takes the fifth line: size 10000 and backup index 20.
const LevelSetup kLevels[] = {
    {5120, 0, "Log level set to ZEL_FATAL_LOG_LEVEL"},
    {5120, 0, "Log level set to ZEL_ERROR_LOG_LEVEL"},
    {5120, 0, "Log level set to ZEL_WARN_LOG_LEVEL"},
    {5120, 0, "Log level set to ZEL_INFO_LOG_LEVEL"},
    {10000, 20, "Log level set to ZEL_DEBUG_LOG_LEVEL"},
    {10000, 20, "Log level set to ZEL_TRACE_LOG_LEVEL"},
};

}  // namespace

// The first character is the option letter and the second says whether a value is required: ':'
// for yes, '|' for a plain switch. parse relies on both positions and on the closing nullptr to
// end its search. A new entry also needs a case in parse, or its default branch counts the option
// as an error.
const char* const CDCParseOptions::_ppoptv[] = {
    "H|help",
    "v|version",
    "t:type <h[header] or r[aw_fits] or p[roc_calib]>",
    "S|synchro",
    "d:date <in YYYY-MM-DD>",
    "m:mode <a[ll] or s[ervice] or c[alib] or l[ist]>",
    "l:list <name of the list>",
    "o:outpath <complete outpath>",
    "c:config-file <configuration file name>",
    "p:dp_id <Datapackage Id>",
    "w:where <where clause>",
    "s:date_from <in YYYY-MM-DD>",
    "e:date_to <in YYYY-MM-DD>",
    "L:log_level <0(FATAL)-5(TRACE)>",
    "q|quiet",
    nullptr,
};

CDCParseOptions::CDCParseOptions() {
  // Records logged before the log file exists must not reach the terminal.
  log4cplus::helpers::LogLog::getLogLog()->setQuietMode(true);
  bool isSet = false;
  const t_expression monDir = envOrEmpty("PUX_MON_DIR", isSet);
  if (!isSet) {
    std::cerr << "The environment variable "
              << "PUX_MON_DIR"
              << " has not been set up, no logs - exit -" << std::endl;
    std::exit(0);
  }
  // Only the path is prepared here. The log is opened in parse, once the options have told which
  // level and file sizes to use.
  _defaultLogDir = monDir + "/" + "dravel" + ".log";
  _applicationName = "dravel";
}

CDCParseOptions::~CDCParseOptions() = default;

// Bad options only raise errorCount, so one run reports them all before applyDefaults ends it.
// Help and version leave at once, whatever follows them on the line.
void CDCParseOptions::parse(t_zel_int argc, t_zel_char* argv[]) {
  Options options(argv[0], _ppoptv);
  if (argc == 1) {
    options.usage(std::cout, kUsageTrailer);
    std::exit(0);
  }
  t_expression cmdLineStr = argv[0];
  for (t_zel_int i = 1; i < argc; ++i) cmdLineStr += t_expression(" ") + argv[i];

  OptArgvIter iter(argc - 1, argv + 1);
  CDCCmdLineDescr cmdLineDescr;
  CDCCheck check;
  t_zel_int errorCount = 0;
  // Declared outside the loop because a missing type can be told only after every option has been
  // read.
  t_zel_bool isTypeAccepted = false;
  t_zel_bool isLogLevelGiven = false;

  const char* optarg = nullptr;
  int optchar;
  while ((optchar = options(iter, optarg)) != 0) {
    const char* entry = nullptr;
    // Finds the table entry for the returned letter. A negative result skips the search, leaves
    // entry null and is counted as an error like an unknown letter.
    for (const char* const* p = _ppoptv; *p && optchar > 0; ++p)
      if (static_cast<unsigned char>((*p)[0]) == optchar) entry = *p;
    if (!entry) {
      ++errorCount;
      continue;
    }
    // A value option at the end of the line arrives with a null optarg. For -d the text becomes
    // "Option:d:date <in YYYY-MM-DD> - Date not entered - ".
    if (entry[1] == ':' && !optarg) {
      const t_expression text = t_expression("Option:") + entry + missingText(entry[0]);
      std::cerr << std::endl << text << std::endl;
      logError(text);
      ++errorCount;
      continue;
    }
    // Switches have no value, and a std::string must not be built from a null pointer.
    const t_expression value = optarg ? optarg : "";
    switch (optchar) {
      case 'H':
        options.usage(std::cout, kUsageTrailer);
        std::exit(0);
      case 'v':
        std::cout << std::endl
                  << "dravel version "
                  << "1.6.3" << std::endl
                  << std::endl;
        std::exit(0);
      case 't':
        check.fetchType(value, isTypeAccepted);
        if (isTypeAccepted) {
          cmdLineDescr.dataTypeStr(value);
        } else {
          const t_expression text =
              "Type:" + value +
              " not relevant - value h/header/r/raw_fits/p/proc_calib shall be entered - ";
          std::cerr << std::endl << text << std::endl;
          logError(text);
          ++errorCount;
        }
        break;
      case 'm': {
        t_zel_bool isModeAccepted = false;
        const t_dc_mode mode = check.fetchMode(value, isModeAccepted);
        if (isModeAccepted) {
          cmdLineDescr.mode(mode);
        } else {
          const t_expression text =
              "Mode:" + value +
              " not relevant - value all/service/calib/select/list shall be entered - ";
          std::cerr << std::endl << text << std::endl;
          logError(text);
          ++errorCount;
        }
        break;
      }
      case 'd':
        if (check.isARelevantDate(value)) {
          cmdLineDescr.dateStr(value);
        } else {
          std::cerr << std::endl << "Incorrect Date entered" << std::endl;
          logError("Incorrect Date entered:" + value);
          ++errorCount;
        }
        break;
      case 's':
        cmdLineDescr.fromDateStr(value);
        break;
      case 'e':
        cmdLineDescr.toDateStr(value);
        break;
      case 'o':
        cmdLineDescr.completeOutpathStr(value);
        break;
      case 'l':
        cmdLineDescr.fileListNameStr(value);
        break;
      case 'p':
        cmdLineDescr.dpId(value);
        break;
      case 'w':
        cmdLineDescr.whereClauseStr(value);
        break;
      case 'c':
        break;
      case 'S':
        cmdLineDescr.isSynchro(true);
        break;
      case 'q':
        cmdLineDescr.isQuiet(true);
        break;
      case 'L': {
        // atoi gives 0 for text that is no number, so "-L abc" selects FATAL as a level in range.
        // "-L 7" is out of range: it also falls back to FATAL, but turns the verbose setting of
        // SybUtils on as well. The clamp must come before kLevels is indexed.
        int level = std::atoi(value.c_str());
        const bool inRange = level >= ZEL_FATAL_LOG_LEVEL && level <= ZEL_TRACE_LOG_LEVEL;
        if (!inRange) level = ZEL_FATAL_LOG_LEVEL;
        const LevelSetup& setup = kLevels[level];
        CZelUtilsLogs::init(_defaultLogDir, _applicationName, setup.maxFileSize,
                            setup.maxBackupIndex);
        CZelUtilsLogs::zel_log4cp_set_log_level(static_cast<t_zel_log_level>(level));
        if (!inRange) SybUtils::setVerbose(true);
        CZelUtilsLogs::log(ZEL_TRACE_LOG_LEVEL, setup.message);
        isLogLevelGiven = true;
        break;
      }
      default:
        ++errorCount;
        break;
    }
  }

  // Decided after the loop because -L may stand anywhere on the line. Without it the log opens at
  // INFO with the small file setup.
  if (!isLogLevelGiven) {
    CZelUtilsLogs::init(_defaultLogDir, _applicationName, 5120, 0);
    CZelUtilsLogs::zel_log4cp_set_log_level(ZEL_INFO_LOG_LEVEL);
  }
  // Logged only now, when either branch has initialised the log.
  logInfo(cmdLineStr);
  if (!cmdLineDescr.isQuiet()) std::cout << cmdLineStr << std::endl;

  // Runs before the type check, so a line with bad options ends with the usage text and the
  // missing type is not reported on top of it.
  applyDefaults(errorCount, options, cmdLineDescr);

  if (!isTypeAccepted) {
    const t_expression text = "Data type [-th | -tr | -tp] is missing, - exit - ";
    options.usage(std::cerr, text.c_str());
    logError(text);
    std::exit(0);
  }
  // A raw download needs a night or a list. The test follows applyDefaults because that may have
  // filled in the default list name when only an outpath was given.
  if (!cmdLineDescr.isdateEvaluated() && !cmdLineDescr.isfileListNameEvaluated() &&
      isRaw(cmdLineDescr.dataTypeStr())) {
    const t_expression text = "Date shall be given with the dataType and with the relevant format";
    std::cerr << text << std::endl;
    logError(text);
    return;
  }
  services(cmdLineDescr);
}

// For raw frames the list and the outpath belong together: both given selects the named list, an
// outpath alone selects master_list, and a list alone ends the process. With neither, the date
// decides later. Other data types only receive the default mode.
void CDCParseOptions::applyDefaults(t_zel_int& rerrorCount, Options& roptions,
                                    CDCCmdLineDescr& rcmd) const {
  if (rerrorCount != 0) {
    roptions.usage(std::cerr, kUsageTrailer);
    std::exit(0);
  }
  bool isSet = false;
  const t_expression monDir = envOrEmpty("PUX_MON_DIR", isSet);
  // These three flags are read once, before any name is changed, so at most one of the raw cases
  // below applies and a default list name does not trigger another.
  const bool raw = rcmd.isdataTypeEvaluated() && isRaw(rcmd.dataTypeStr());
  const bool list = rcmd.isfileListNameEvaluated();
  const bool outpath = rcmd.iscompleteOutpathEvaluated();
  if (raw && list && outpath) {
    // Always relative to the monitoring directory, even when it starts with "/".
    rcmd.fileListNameStr(monDir + "/" + rcmd.fileListNameStr());
    const t_expression text = "File :" + rcmd.fileListNameStr() + " used";
    logInfo(text);
    if (!rcmd.isQuiet()) std::cout << text << std::endl;
  }
  if (raw && list && !outpath) {
    const t_expression text = "The outpath is not given - exit -";
    std::cerr << std::endl << text << std::endl;
    logError(text);
    roptions.usage(std::cerr, kUsageTrailer);
    std::exit(0);
  }
  if (raw && !list && outpath) {
    rcmd.fileListNameStr(monDir + "/" + "master_list");
    const t_expression text =
        t_expression("Default master_list:") + "master_list" + " under " + "PUX_MON_DIR" + " used";
    if (!rcmd.isQuiet()) std::cout << std::endl << text << std::endl;
    logInfo(text);
  }
  if (!rcmd.ismodeEvaluated()) rcmd.mode(APP_DC_MODE_ALL);
}

void CDCParseOptions::retrieveConfigFilePath() {
  bool isSet = false;
  const t_expression confDir = envOrEmpty("PUX_CONFIG_DIR", isSet);
  if (isSet) {
    _configFilePath = confDir + "/" + "dravel.cfg";
    return;
  }
  const t_expression text = t_expression("The environment variable ") + "PUX_CONFIG_DIR" +
                            " has not been set up - exit - ";
  std::cerr << text << std::endl;
  logError(text);
  std::exit(0);
}

// The reader stays in a unique_ptr until retrieve returns 0, and only then passes to the caller.
CDCConfFileInputter* CDCParseOptions::fetchConfigFile() {
  retrieveConfigFilePath();
  std::unique_ptr<CDCConfFileInputter> reader(new CDCConfFileInputter(_configFilePath));
  if (reader->retrieve() == 0) return reader.release();
  // std::exit does not destroy local objects, so the reader is freed by hand before the process
  // ends.
  reader.reset();
  const t_expression text = "Configuration file " + _configFilePath + " not readable - exit - ";
  std::cerr << std::endl << text << std::endl;
  logError(text);
  std::exit(0);
}

void CDCParseOptions::services(CDCCmdLineDescr& rcmd) {
  t_expression user;
  t_expression pw;
  dravelLookUpLogin(user, pw);

  const t_expression type = rcmd.dataTypeStr();
  // Calibration data may be asked for without a date, list or dp_id; the other types need at least
  // one of them. Nothing is loaded or constructed until this holds.
  const bool guard =
      rcmd.isdataTypeEvaluated() && (rcmd.isdateEvaluated() || rcmd.isfileListNameEvaluated() ||
                                     type == "p" || type == "proc_calib" || rcmd.isdpIdEvaluated());
  if (!guard) {
    std::cerr << std::endl << "In services return";
    return;
  }

  std::unique_ptr<CDCConfFileInputter> reader(fetchConfigFile());
  std::unique_ptr<CDCBusinessLogic> useCase;
  // Reader first, use case second, on every way out.
  auto cleanUp = [&]() {
    reader.reset();
    useCase.reset();
  };
  // Frees both objects itself because std::exit leaves the locals of this function undestroyed.
  auto stop = [&](const t_expression& text, bool onStderr) {
    if (onStderr) std::cerr << text << std::endl;
    logError(text);
    cleanUp();
    std::exit(0);
  };
  // Names the class under construction for the catch below. It is set before each new of a derived
  // use case, and its first value serves the header download.
  const char* creating = "CDCBusinessLogic";
  try {
    if (isRaw(type)) {
      if (rcmd.isfileListNameEvaluated() && rcmd.iscompleteOutpathEvaluated()) {
        creating = "CDCBusinessLogicUC3";
        // The plain pointer gives access to the derived class's own methods, while useCase owns
        // the object from the next line on.
        auto* uc3 = new CDCBusinessLogicUC3(reader.get(), kServer, user, pw);
        useCase.reset(uc3);
        if (rcmd.isdpIdEvaluated())
          stop("Raw_fits download by dp_id not yet implemented - exit -", false);
        uc3->downloadRawByName(rcmd.fileListNameStr(), rcmd.completeOutpathStr());
      } else {
        creating = "CDCBusinessLogicUC2";
        auto* uc2 = new CDCBusinessLogicUC2(reader.get(), kServer, user, pw);
        useCase.reset(uc2);
        if (rcmd.isdpIdEvaluated())
          stop("Raw_fits download by dp_id not yet implemented - exit -", true);
        if (rcmd.isSynchro())
          uc2->byPassRequestHandler(rcmd.dateStr(), rcmd.mode(), rcmd.whereClauseStr());
        else
          uc2->downloadRawByDate(rcmd.dateStr(), rcmd.mode(), rcmd.whereClauseStr());
      }
    } else if (isHeader(type)) {
      useCase.reset(new CDCBusinessLogic(reader.get(), kServer, user, pw));
      if (rcmd.isdpIdEvaluated())
        useCase->downloadHeadersFromDpId(rcmd.dpId());
      else
        useCase->downloadHeaders(rcmd);
    } else if (isCalib(type)) {
      creating = "CDCBusinessLogicUC4";
      auto* uc4 = new CDCBusinessLogicUC4(reader.get(), kServer, user, pw);
      useCase.reset(uc4);
      if (rcmd.isdpIdEvaluated())
        stop("mcalib download by dp_id not yet implemented - exit -", true);
      uc4->downloadRawByDate(rcmd);
    }
  } catch (const CZelUtilsExEnvVarUndefined&) {
    // useCase is still null when a constructor threw, and that is what separates a failed
    // construction from an error raised during the download, which goes on to the caller.
    if (useCase) throw;  // only a construction failure is told here
    const t_expression text = t_expression(creating) + " not instanciated";
    std::cerr << text << std::endl;
    logError(text);
    reader.reset();
    std::exit(0);
  }
  cleanUp();
  // Overwrites the password's characters at unchanged length, after the use case that was given it
  // has been destroyed.
  pw.assign(pw.size(), '\0');
}
