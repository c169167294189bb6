// ftu: translates the headers of FITS files by a translation table.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftuFTT.h"
#include "utilLOG.h"
#include "vrmTime.h"

namespace {

// Collects options and files from the command line, then runs all files through one ftuFTT object
// whose conditions, table and date are set before the first translation. A file that fails is
// reported and the rest still run. The exit status is 0 when all were translated, 1 for bad usage,
// a table that does not load or a missing date, and 2 when at least one file failed.
const char* const USAGE =
    "usage: ftu [-tolerant] [-force] [-nohistory] [-overwrite] [-v level] -t table [-o dir] "
    "file...\n";

int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "ftu: %s\n", problem);
  std::fputs(USAGE, stderr);
  return 1;
}

// The process's pending errors, written and cleared.
void flushErrors(const utilLOG& log) {
  log.LogFlushError(&stdErr, utilERR_FATAL);
  errResetStack(&stdErr);
}

}  // namespace

int main(int argc, char** argv) {
  ftuFTT ftt;
  ftuCONDITIONS& conditions = ftt.Conditions();
  const char* table = nullptr;
  const char* outputDir = nullptr;
  std::vector<const char*> files;
  // Files are only gathered here, so an option placed after a file name still applies to it.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-tolerant") {
      conditions.tolerant_ = 1;
    } else if (arg == "-force") {
      conditions.force_ = 1;
    } else if (arg == "-nohistory") {
      conditions.history_ = 0;
    } else if (arg == "-overwrite") {
      conditions.overwrite_ = 1;
    } else if (arg == "-v" || arg == "-t" || arg == "-o") {
      // The increment takes the next argument as the value, even one that begins with a dash.
      if (++i >= argc) return usage((arg + " needs a value").c_str());
      if (arg == "-v") {
        char* end = nullptr;
        long level = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || level < 0 || level > utilLOG::MAX_LEVEL)
          return usage("the level is 0 to 4");
        utilLOG::Level(static_cast<int>(level));
      } else if (arg == "-t") {
        table = argv[i];
      } else {
        outputDir = argv[i];
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else {
      files.push_back(argv[i]);
    }
  }
  if (table == nullptr) return usage("no table (-t)");
  if (files.empty()) return usage("no file");
  if (outputDir != nullptr) {
    struct stat info;
    if (stat(outputDir, &info) != 0 || !S_ISDIR(info.st_mode))
      return usage("the output (-o) is not a directory");
    // An equal length is refused too, as the terminating zero byte needs room; the copy below is
    // then never cut short.
    if (std::strlen(outputDir) >= sizeof conditions.targetDir_) return usage("-o is too long");
    std::snprintf(conditions.targetDir_, sizeof conditions.targetDir_, "%s", outputDir);
  }

  if (ftt.LoadFtt(table) != SUCCESS) {
    flushErrors(ftt);
    return 1;
  }
  // Taken once, so all files of a run carry the same date.
  char date[vrmTEXT_SIZE];
  if (vrmGenDayTimPrec(date, sizeof date, 0, nullptr) != vrmSUCCESS) return 1;
  ftt.Date(date);

  int failed = 0;
  for (const char* file : files) {
    if (ftt.Translate(file) == SUCCESS) continue;
    ++failed;
    ftt.Log(1, utilLOG_LOC, "Translation failed for file: %s.", file);
    flushErrors(ftt);
    ftt.ClearStack();
  }
  return failed == 0 ? 0 : 2;
}
