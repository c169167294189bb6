// quzSubscribe: the renaming subscriber of the data handling server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "QuzData.h"
#include "merrowMessages.h"
#include "quzSubscribe.h"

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

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

int usageError(const char* text) {
  error(text, "", 0);
  return error(USAGE, "", 0);
}

// Two names of one directory, also when written differently.
bool sameDirectory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

bool parseFileType(const std::string& value, FileType& type) {
  if (value == "LOG")
    type = OPERATIONSLOG;
  else if (value == "PAF")
    type = PAFFILE;
  else if (value == "FITS")
    type = FITSFRAME;
  else if (value == "OTH")
    type = OTHERSFILE;
  else if (value == "ALL")
    type = ALLFILES;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subscribe, quzHost, quzId, quzData, polldir, baddir, where, run,
      logpath = "-", id, renameString, lookuptab, backlogdir;
  std::string backsince = "*", backto = "*";
  FileType fileType = FITSFRAME;
  int rename = 0, verbose = 0;
  bool backlog = true, logdb = false, haveWhere = false, haveRun = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-version") {
      std::printf("quzSubscribe: version: %s\n", "4.3.7");
      return 0;
    }
    if (i + 1 >= argc) return error(USAGE, "", 0);
    const std::string value = argv[i + 1];
    if (option == "-subscribe") {
      subscribe = value;
    } else if (option == "-quzhost") {
      quzHost = value;
    } else if (option == "-quzid") {
      quzId = value;
    } else if (option == "-quzdata") {
      quzData = value;
    } else if (option == "-polldir") {
      polldir = value;
    } else if (option == "-baddir") {
      baddir = value;
    } else if (option == "-filetype") {
      if (!parseFileType(value, fileType)) {
        fmt_error("Invalid argument %s for -filetype option", value.c_str());
        return error(USAGE, "", 0);
      }
    } else if (option == "-where") {
      where = value;
      haveWhere = true;
    } else if (option == "-run") {
      run = value;
      haveRun = true;
    } else if (option == "-logpath") {
      logpath = value;
    } else if (option == "-id") {
      id = value;
    } else if (option == "-rename") {
      rename = std::atoi(value.c_str());
    } else if (option == "-renamestring") {
      renameString = value;
    } else if (option == "-lookuptab") {
      lookuptab = value;
    } else if (option == "-backlog") {
      backlog = std::atoi(value.c_str()) != 0;
    } else if (option == "-backsince") {
      backsince = value;
    } else if (option == "-backto") {
      backto = value;
    } else if (option == "-backlogdir") {
      backlogdir = value;
    } else if (option == "-logdb") {
      logdb = std::atoi(value.c_str()) != 0;
    } else if (option == "-verbose") {
      verbose = std::atoi(value.c_str());
    } else {
      return error(USAGE, "", 0);
    }
  }
  if (!subscribe.empty()) {
    char user[256], host[256], dir[1024];
    if (std::sscanf(subscribe.c_str(), "%255[^@]@%255[^:]:%1023s", user, host, dir) != 3)
      return error(USAGE, "", 0);
    ::setenv("QUZ_CONFIG", subscribe.c_str(), 1);
    quzHost = host;
  }
  if (quzData.empty()) quzData = env("QUZ_DATA").empty() ? "." : env("QUZ_DATA");
  if (polldir.empty()) polldir = env("QUZ_LOG").empty() ? "." : env("QUZ_LOG");
  if (baddir.empty())
    baddir = !env("BAD_DIR").empty() ? env("BAD_DIR")
                                     : (!env("QUZ_DATA").empty() ? env("QUZ_DATA") : ".");
  if (backlogdir.empty()) backlogdir = quzData;
  const bool fits = fileType == FITSFRAME;
  const bool sameRoots = sameDirectory(quzData, backlogdir);
  if (haveWhere && fileType != FITSFRAME && fileType != ALLFILES)
    return usageError("-where option is applied only to FITS files");
  if (haveRun && fits && sameRoots)
    return usageError(
        "-backlogdir must be different from -quzdata when using the -run option for FITS files");
  if (rename != 0) {
    if (sameRoots)
      return usageError(
          "-backlogdir must be different from -quzdata when using the -rename option for FITS "
          "files");
    if (!fits) return usageError("-rename option cannot be used for non FITS files");
    if ((rename == 1 || rename == 2) && renameString.empty())
      return usageError("-renamestring option must be used when using -rename [1|2]");
  }
  if (!id.empty() && (id.find("RAW") != std::string::npos) != !lookuptab.empty())
    return usageError("-lookuptab option must be used when using -id RAW");
  // The lookup table lies in $QUZ_LOG: without it the file would land wherever the
  // program was started.
  if (!lookuptab.empty() && env("QUZ_LOG").empty())
    return usageError("-lookuptab option needs the environment variable QUZ_LOG to be set");
  ::umask(0002);
  char* host = RCPW::getHostName();
  char name[128];
  std::snprintf(name, sizeof name, "%.32s-%.32s", "QuzSubscribe", host ? host : "");
  std::free(host);
  std::string taskName = name;
  if (!id.empty()) taskName += "-" + id;
  if (taskName.size() > 79) taskName.resize(79);
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  std::unique_ptr<quzSubscribe> subscriber(new quzSubscribe(
      taskName.c_str(), text(id), text(quzHost), text(quzId), quzData.c_str(), polldir.c_str(),
      backlogdir.c_str(), verbose, 200, logpath.c_str(), taskName.c_str(), baddir.c_str(), logdb,
      haveRun ? run.c_str() : nullptr, haveWhere ? where.c_str() : nullptr, fileType, backlog,
      backsince.c_str(), backto.c_str(), text(lookuptab)));
  if (subscriber->status() != 0) return error("error initializing QuzSubscribe", "", 0);
  subscriber->readRenameSchema(rename, renameString.c_str());
  subscriber->reportInfo(nullptr);
  subscriber->mainLoop();
  subscriber.reset();
  return 0;
}
