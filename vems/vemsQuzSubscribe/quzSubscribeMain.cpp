// quzSubscribe: the renaming subscriber of the data handling server.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "QuzData.h"
#include "merrowMessages.h"
#include "quzSubscribe.h"
#include "vemsSubscriberOptions.h"

namespace {

const char* const USAGE =
    "\nUsage: quzSubscribe [command_line_option]*\n\nCommand line options:\n     -subscribe    "
    "<user@host:/dir>\n     -quzhost      <host>\n     -quzid        <string>\n     -quzdata      "
    "<dir>\n     -polldir      <dir>\n     -baddir       <dir>\n     -filetype     "
    "{FITS|PAF|LOG|ALL}\n     -where        <where-expr>\n     -run          <command>\n     "
    "-logpath      <dir>\n     -id           <string>\n     -rename       {-1|0|1|2}\n     "
    "-renamestring <string>\n     -lookuptab    <lookuptable-basename>\n     -backlog      "
    "{1|0}\n     -backsince    <YYYY-MM-DD[Thh:mm:ss]>\n     -backto       "
    "<YYYY-MM-DD[Thh:mm:ss]>\n     -backlogdir   <dir>\n     -logdb        {1|0}\n     -verbose "
    "     {0|1|2}\n     -version\n";

// Prints the reason first and the usage text after it; the result becomes the exit status of main.
int usageError(const char* text) {
  error(text, "", 0);
  return error(USAGE, "", 0);
}

// Two names of one directory, also when written differently.
bool sameDirectory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode identify a directory however its path is written, for instance through a
  // symbolic link. If either path cannot be examined, the texts are compared instead.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

}  // namespace

// Options come in pairs of name and value, hence the step of two. The checks between options run
// only after all of them are read, so their order on the command line does not matter.
int main(int argc, char** argv) {
  VemsSubscriberOptions o;
  std::string where, run, renameString, lookuptab, backlogdir;
  FileType fileType = FITSFRAME;
  int rename = 0;
  bool haveWhere = false, haveRun = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    // Tested before the value is required, so -version works alone and ends the program at once.
    if (option == "-version") {
      std::printf("quzSubscribe: version: %s\n", "4.3.7");
      return 0;
    }
    if (i + 1 >= argc) return error(USAGE, "", 0);
    const std::string value = argv[i + 1];
    // The options shared by the subscribers are tried first; only what is not taken there reaches
    // the chain below.
    if (vemsTakeSubscriberOption(option, value, o)) continue;
    if (option == "-filetype") {
      if (!vemsFileType(value, fileType)) {
        fmt_error("Invalid argument %s for -filetype option", value.c_str());
        return error(USAGE, "", 0);
      }
    } else if (option == "-where") {
      where = value;
      // Remembers that the option was given, so an empty value still differs from an absent
      // option, which is passed on as null.
      haveWhere = true;
    } else if (option == "-run") {
      run = value;
      haveRun = true;
    } else if (option == "-rename") {
      rename = std::atoi(value.c_str());
    } else if (option == "-renamestring") {
      renameString = value;
    } else if (option == "-lookuptab") {
      lookuptab = value;
    } else if (option == "-backlogdir") {
      backlogdir = value;
    } else {
      return error(USAGE, "", 0);
    }
  }
  // Has to come before the directory checks, which read o.quzData.
  if (!vemsSettleSubscriberOptions(o)) return error(USAGE, "", 0);
  // Without -backlogdir both roots are the same, so -run or -rename on FITS files is refused below
  // unless the option is given.
  if (backlogdir.empty()) backlogdir = o.quzData;
  const bool fits = fileType == FITSFRAME;
  const bool sameRoots = sameDirectory(o.quzData, backlogdir);
  if (haveWhere && fileType != FITSFRAME && fileType != ALLFILES)
    return usageError("-where option is applied only to FITS files");
  if (haveRun && fits && sameRoots)
    return usageError(
        "-backlogdir must be different from -quzdata when using the -run option for FITS files");
  if (rename != 0) {
    // With one root no link is made under the archive name, so a renamed file could not be
    // recognised as received.
    if (sameRoots)
      return usageError(
          "-backlogdir must be different from -quzdata when using the -rename option for FITS "
          "files");
    if (!fits) return usageError("-rename option cannot be used for non FITS files");
    // For -1 the string comes from the database, so none is required here.
    if ((rename == 1 || rename == 2) && renameString.empty())
      return usageError("-renamestring option must be used when using -rename [1|2]");
  }
  // With an id, "contains RAW" and "has a lookup table" must both hold or both fail: UT1RAW
  // without a table is refused, and so is UT1 with one. Without an id nothing is checked.
  if (!o.id.empty() && (o.id.find("RAW") != std::string::npos) != !lookuptab.empty())
    return usageError("-lookuptab option must be used when using -id RAW");
  // The lookup table lies in $QUZ_LOG: without it the file would land wherever the
  // program was started.
  if (!lookuptab.empty() && vemsEnv("QUZ_LOG").empty())
    return usageError("-lookuptab option needs the environment variable QUZ_LOG to be set");
  ::umask(0002);
  // The id becomes part of the name, as in QuzSubscribe-wshost-RAW; received looks for "-RAW"
  // there before it writes the lookup table.
  const std::string taskName = vemsTaskName("QuzSubscribe", o.id, 79);
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  std::unique_ptr<quzSubscribe> subscriber(new quzSubscribe(
      taskName.c_str(), text(o.id), text(o.quzHost), text(o.quzId), o.quzData.c_str(),
      o.polldir.c_str(), backlogdir.c_str(), o.verbose, 200, o.logpath.c_str(), taskName.c_str(),
      o.baddir.c_str(), o.logdb, haveRun ? run.c_str() : nullptr,
      haveWhere ? where.c_str() : nullptr, fileType, o.backlog, o.backsince.c_str(),
      o.backto.c_str(), text(lookuptab)));
  if (subscriber->status() != 0) return error("error initializing QuzSubscribe", "", 0);
  // Must come before the main loop, which handles files under this scheme. The result does not
  // stop the program: if no scheme can be read, it runs on without renaming.
  subscriber->readRenameSchema(rename, renameString.c_str());
  subscriber->reportInfo(nullptr);
  subscriber->mainLoop();
  subscriber.reset();
  return 0;
}
