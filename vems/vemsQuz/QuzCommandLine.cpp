#include "QuzCommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RCPW.h"
#include "merrowMessages.h"

namespace {

const char* const USAGE =
    "\nUsage: quz [command_line_option]*\n\nCommand line options:\n     -subscribe "
    "<user@host:/dir>\n     -quzhost   <host>\n     -quzid     <string>\n     -quzdata   <dir>\n "
    "    -polldir   <dir>\n     -baddir    <dir>\n     -logpath   <dir>\n     -checkcmd  <fits "
    "check command>\n     -id        <string>\n     -backlog   {1|0}\n     -backsince "
    "<YYYY-MM-DD>\n     -backto    <YYYY-MM-DD>\n     -filetype  {ALL | FITS | PAF | LOG | "
    "OTH}\n     -logdb     {1|0}\n     -verbose   {0|1|2}\n     -use-threads {0|1}\n     "
    "-version\n";

int usage() { return error(USAGE, "", 0); }

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

bool fileTypeOf(const std::string& word, FileType& type) {
  static const struct {
    const char* word;
    FileType type;
  } types[] = {{"ALL", ALLFILES},
               {"FITS", FITSFRAME},
               {"PAF", PAFFILE},
               {"LOG", OPERATIONSLOG},
               {"OTH", OTHERSFILE}};
  for (const auto& t : types)
    if (word == t.word) {
      type = t.type;
      return true;
    }
  return false;
}

}  // namespace

int parseQuzOptions(int argc, const char* const* argv, QuzOptions& o) {
  std::string subscribe;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-version") {
      std::printf("quz: version: %s\n", "4.3.7");
      o.version = true;
      return 0;
    }
    // An option at the end has no value: nothing past the arguments is read.
    if (i + 1 >= argc) return usage();
    const std::string value = argv[i + 1];
    const int number = std::atoi(value.c_str());
    if (option == "-subscribe") {
      subscribe = value;
    } else if (option == "-quzhost") {
      o.quzHost = value;
    } else if (option == "-quzid") {
      o.quzId = value;
    } else if (option == "-quzdata") {
      o.quzData = value;
    } else if (option == "-polldir") {
      o.polldir = value;
    } else if (option == "-baddir") {
      o.baddir = value;
    } else if (option == "-logpath") {
      o.logpath = value;
    } else if (option == "-checkcmd") {
      o.checkCommand = value;
    } else if (option == "-id") {
      o.id = value;
    } else if (option == "-backlog") {
      o.backlog = number != 0;
    } else if (option == "-backsince") {
      o.backsince = value;
    } else if (option == "-backto") {
      o.backto = value;
    } else if (option == "-filetype") {
      if (!fileTypeOf(value, o.fileType)) {
        fmt_error("Invalid argument %s for -filetype option", value.c_str());
        return usage();
      }
    } else if (option == "-logdb") {
      o.logdb = number != 0;
    } else if (option == "-verbose") {
      o.verbose = number;
    } else if (option == "-use-threads") {
      o.useThreads = number != 0;
    } else {
      return usage();
    }
  }
  if (!subscribe.empty()) {
    char user[256], host[256], dir[1024];
    if (std::sscanf(subscribe.c_str(), "%255[^@]@%255[^:]:%1023s", user, host, dir) != 3)
      return usage();
    ::setenv("QUZ_CONFIG", subscribe.c_str(), 1);
    o.quzHost = host;
  }
  if (o.quzData.empty()) o.quzData = env("QUZ_DATA").empty() ? "." : env("QUZ_DATA");
  if (o.polldir.empty()) o.polldir = env("QUZ_LOG").empty() ? "." : env("QUZ_LOG");
  if (o.baddir.empty())
    o.baddir = !env("BAD_DIR").empty()    ? env("BAD_DIR")
               : !env("QUZ_DATA").empty() ? env("QUZ_DATA")
                                          : ".";
  char* host = RCPW::getHostName();
  char name[512];
  std::snprintf(name, sizeof name, "%.32s-%.32s", "QUZ", host);
  std::free(host);
  o.taskName = name;
  if (!o.id.empty()) o.taskName += "-" + o.id;
  if (o.taskName.size() > 254) o.taskName.resize(254);
  return 0;
}
