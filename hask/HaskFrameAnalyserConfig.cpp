/*
 * Defines the command line options, supplies their values with defaults, and reads the list of
 * parameters to compute. The constructor registers the options, and the getters look up what has
 * been collected in optionMap_, so the command line has to be parsed before they are called. Flags
 * count as set when given at least once, while options with a value fall back to their default
 * unless given exactly once. The parameter list does not depend on the command line: an
 * environment variable names its file.
 */
#include "HaskFrameAnalyserConfig.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "TimeStamp.h"
#include "ZelLog.h"

const std::string HaskFrameAnalyserConfig::HELP_OPTION = "help";
const std::string HaskFrameAnalyserConfig::ARSYSTEM_ALIAS_OPTION = "arsystem_alias";
const std::string HaskFrameAnalyserConfig::OB_REP2_ALIAS_OPTION = "obrep2_alias";
const std::string HaskFrameAnalyserConfig::AMBIENT_ALIAS_OPTION = "ambient_alias";
const std::string HaskFrameAnalyserConfig::HEADER_OPTION = "head";
const std::string HaskFrameAnalyserConfig::NO_LOG_OPTION = "nolog";
const std::string HaskFrameAnalyserConfig::VERBOSE_LEVEL_OPTION = "verbose";
const std::string HaskFrameAnalyserConfig::LOG_FILE_OPTION = "log";
const std::string HaskFrameAnalyserConfig::DIRECTORY_OPTION = "dirname";
const std::string HaskFrameAnalyserConfig::RESULT_FILE_OPTION = "output";
const std::string HaskFrameAnalyserConfig::ONLY_MEASURED_OPTION = "meas";
const std::string HaskFrameAnalyserConfig::VERSION_OPTION = "version";

namespace {

const char* const PARAM_LIST_VARIABLE = "ZEL_QCM_CONF";

// Only blanks are stripped: a tab stays part of the field.
std::string stripBlanks(const std::string& text) {
  // For "  Airm " first is 2 and the last non-blank is at 5, so 5 - 2 + 1 = 4 characters are kept.
  // Once a first non-blank is found, a last one must exist as well.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Empty fields are dropped, so the ones after them move up: "Airm//1.5" gives "Airm" and "1.5",
// and the factor would be read as the keyword. A blank keeps the place, as in "Airm/ /1.5", which
// gives three fields.
std::vector<std::string> slashFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find('/', start);
    // The rest of the line is the last field. For "a/b" the first pass takes "a" and sets start to
    // 2; the second takes "b" with end at 3, and start becomes 4, past the size of 3, which ends
    // the loop.
    if (end == std::string::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

// The defaults named in these help texts are plain text. The values that take effect are set in
// the getters below, so both have to be changed together.
HaskFrameAnalyserConfig::HaskFrameAnalyserConfig(int argc, char** argv) : GenConfig(argc, argv) {
  addOption(HELP_OPTION, OptionStruct('h', "", false, false, "help display", ""));
  addOption(ARSYSTEM_ALIAS_OPTION,
            OptionStruct('s', "arsystem alias", false, true,
                         "ARSystem database connection alias(default:ARSYSTEM)", ""));
  addOption(OB_REP2_ALIAS_OPTION,
            OptionStruct('p', "obrep2 alias", false, true,
                         "obrep2  database connection alias(default:OBREP)", ""));
  addOption(AMBIENT_ALIAS_OPTION,
            OptionStruct('a', "ambient alias", false, true,
                         "ambient database connection alias(default:AMBIREP)", ""));
  addOption(HEADER_OPTION,
            OptionStruct('e', "", false, false, "header in report(default:no header)", ""));
  addOption(NO_LOG_OPTION, OptionStruct('n', "", false, false, "no logging", ""));
  addOption(VERBOSE_LEVEL_OPTION,
            OptionStruct('b', "0,1 or 2", false, true, "verbose level(default:0)", ""));
  addOption(LOG_FILE_OPTION, OptionStruct('l', "file name", false, true,
                                          "log filename(default:HASK.current date)", ""));
  addOption(DIRECTORY_OPTION, OptionStruct('d', "directory", false, true,
                                           "polled directory(default:current directory)", ""));
  addOption(RESULT_FILE_OPTION, OptionStruct('o', "file name", false, true,
                                             "report result file(default:standard output)", ""));
  addOption(ONLY_MEASURED_OPTION,
            OptionStruct('m', "", false, false,
                         "only measured observation constraints are retrieved", ""));
  addOption(VERSION_OPTION, OptionStruct('v', "", false, false, "program version", ""));
}

HaskFrameAnalyserConfig::~HaskFrameAnalyserConfig() {}

// Repeating a flag makes no difference; one occurrence is enough.
bool HaskFrameAnalyserConfig::isFlagSet(const std::string& longName) const {
  auto found = optionMap_.find(longName);
  return found != optionMap_.end() && !found->second.availValues_.empty();
}

// Leaves value untouched when it returns false. The getters rely on this: they put the default in
// first and ignore the result.
bool HaskFrameAnalyserConfig::singleValue(const std::string& longName, std::string& value) const {
  auto found = optionMap_.find(longName);
  if (found == optionMap_.end() || found->second.availValues_.size() != 1) return false;
  value = found->second.availValues_.front();
  return true;
}

bool HaskFrameAnalyserConfig::isHelp() const {
  const bool set = isFlagSet(HELP_OPTION);
  ZEL_LOG_DEBUG("Help shall be displayed : %d", set);
  return set;
}

bool HaskFrameAnalyserConfig::isVersion() const {
  const bool set = isFlagSet(VERSION_OPTION);
  ZEL_LOG_DEBUG("Version requested : %d", set);
  return set;
}

bool HaskFrameAnalyserConfig::isHeader() const {
  const bool set = isFlagSet(HEADER_OPTION);
  ZEL_LOG_DEBUG("Header shall be included : %d", set);
  return set;
}

bool HaskFrameAnalyserConfig::isOnlyMeasured() const {
  const bool set = isFlagSet(ONLY_MEASURED_OPTION);
  ZEL_LOG_DEBUG("Only measured constraints are requested : %d", set);
  return set;
}

bool HaskFrameAnalyserConfig::noLogging() const { return isFlagSet(NO_LOG_OPTION); }

// An empty result makes printReport() write to standard output.
std::string HaskFrameAnalyserConfig::getResultFile() const {
  std::string file;
  if (singleValue(RESULT_FILE_OPTION, file)) {
    ZEL_LOG_INFO("Result file is %s", file.c_str());
  } else {
    ZEL_LOG_INFO("No result file has been given");
  }
  return file;
}

std::string HaskFrameAnalyserConfig::getPolledDir() const {
  std::string dir;
  if (singleValue(DIRECTORY_OPTION, dir)) {
    ZEL_LOG_INFO("Polled directory is %s", dir.c_str());
  } else {
    // The trailing slash is fine for the scan, which adds one only if it is missing: "./" and
    // "a.fits" become "./a.fits".
    dir = "./";
    ZEL_LOG_INFO("No directory to be polled has been given");
  }
  return dir;
}

std::string HaskFrameAnalyserConfig::getArSystemAlias() const {
  std::string alias = "ARSYSTEM";
  singleValue(ARSYSTEM_ALIAS_OPTION, alias);
  ZEL_LOG_INFO("ARSystem database connection alias is %s", alias.c_str());
  return alias;
}

std::string HaskFrameAnalyserConfig::getObRep2Alias() const {
  std::string alias = "OBREP";
  singleValue(OB_REP2_ALIAS_OPTION, alias);
  ZEL_LOG_INFO("ObRep2 database connection alias is %s", alias.c_str());
  return alias;
}

std::string HaskFrameAnalyserConfig::getAmbientAlias() const {
  std::string alias = "AMBIREP";
  singleValue(AMBIENT_ALIAS_OPTION, alias);
  ZEL_LOG_INFO("Ambient database connection alias is %s", alias.c_str());
  return alias;
}

int HaskFrameAnalyserConfig::getVerboseLevel() const {
  std::string text;
  if (!singleValue(VERBOSE_LEVEL_OPTION, text)) return 0;
  // strtol skips leading white space and stops at the first non-digit; out-of-range
  // values are the run's business (it maps them to 0).
  const long level = std::strtol(text.c_str(), nullptr, 10);
  // Checked while still a long, so that the conversion to int cannot change the value. A number
  // too large even for long is clamped by strtol and ends here too, giving 0.
  if (level > 1000 || level < -1000) return 0;
  return static_cast<int>(level);
}

std::string HaskFrameAnalyserConfig::getLogFile() const {
  std::string file;
  if (singleValue(LOG_FILE_OPTION, file)) return file;
  // Relative to the directory the program is started in. The default also applies when the option
  // is given more than once.
  return std::string("./HASK.") + TimeStamp().getDate();
}

// Each line holds a name, a keyword and a factor separated by slashes, of which the last two may
// be missing. The method returns 0 even if no usable line was found, so the caller has to check
// for an empty map itself. Entries already in the map are not replaced.
int HaskFrameAnalyserConfig::getParamKeyList(
    std::map<std::string, ParamKeyFactor>& rparamKeyList) const {
  const char* path = std::getenv(PARAM_LIST_VARIABLE);
  if (path == nullptr) {
    ZEL_LOG_ERROR("%s environment variable not defined", PARAM_LIST_VARIABLE);
    return -1;
  }
  struct stat info;
  // Tested apart from the opening below, so that the log tells a missing file from one that cannot
  // be read.
  if (::stat(path, &info) != 0) {
    ZEL_LOG_ERROR("Did not find %s", path);
    return -1;
  }
  std::ifstream in(path);
  if (!in.is_open()) {
    ZEL_LOG_ERROR("Error when opening %s", path);
    return -1;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    const std::vector<std::string> fields = slashFields(line);
    // A line made up of slashes alone gets past the test for blanks but yields no field, and
    // fields[0] would not exist.
    if (fields.empty()) continue;
    // Stripped before the test for '#', so an indented comment line is skipped as well.
    const std::string name = stripBlanks(fields[0]);
    // A field of blanks only strips to nothing: no name skips the line.
    if (name.empty() || name[0] == '#') continue;
    // Without a second field the keyword is empty, and the parameter is still added.
    const std::string keyword = fields.size() > 1 ? stripBlanks(fields[1]) : std::string();
    double factor = 1.0;
    if (fields.size() > 2) {
      const std::string text = stripBlanks(fields[2]);
      char* end = nullptr;
      const double read = std::strtod(text.c_str(), &end);
      // strtod leaves end at the start of the text when it finds no number, and the factor then
      // stays 1.0. Text after a number is ignored: "2.5x" gives 2.5, "abc" gives 1.0.
      if (end != text.c_str()) factor = read;
    }
    rparamKeyList.emplace(name, ParamKeyFactor(keyword, factor));
    ZEL_LOG_DEBUG("Parameter:%s Keyword:%s conversion factor:%f", name.c_str(), keyword.c_str(),
                  factor);
  }
  return 0;
}
