// kesmoIngest: the subscriber that archives every file on the archive server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "kesmo.h"
#include "kesmoIngest.h"
#include "merrowMessages.h"

namespace {

const char* const USAGE =
    "\nUsage: kesmoIngest [command_line_option]*\n\nCommand line options:\n     -subscribe    "
    "<user@host:/dir>\n     -quzhost      <host>\n     -quzid        <string>\n     -quzdata      "
    "<dir>\n     -polldir      <dir>\n     -baddir       <dir>\n     -kesmoservers "
    "<host1:port1,host2:port2,...>\n     -kesmohost    <host>\n     -kesmoport    <port>\n     "
    "-where        <where-expr>\n     -filetype     {FITS|PAF|LOG|ALL}\n     -logpath      "
    "<dir>\n     -id           <string>\n     -backlog      {1|0}\n     -backsince    "
    "<YYYY-MM-DD[Thh:mm:ss]>\n     -backto       <YYYY-MM-DD[Thh:mm:ss]>\n     -backlogdir   "
    "<dir>\n     -logdb        {1|0}\n     -verbose      {0|1|2}\n     -cleanup      {0|1}\n     "
    "-kesmotimeout <seconds>\n     -kesmowait    {0|1}\n     -version\n";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

int usageError(const char* text) {
  error(text, "", 0);
  return error(USAGE, "", 0);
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
  std::string subscribe, quzHost, quzId, quzData, polldir, baddir,
      servers = env("KESMO_SERVERS"), host = env("KESMO_HOST"), where, logpath = "-", id,
      backlogdir;
  std::string backsince = "*", backto = "*";
  int port = std::atoi(env("KESMO_PORT").c_str());
  FileType fileType = FITSFRAME;
  int verbose = 0, cleanup = 0, timeout = 600, wait = 1;
  bool backlog = true, logdb = false, haveWhere = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-version") {
      const char* version = kesmoVersion();
      std::printf("VEMS Version: %s\nKESMO Version: %s\n", "4.3.7", version ? version : "");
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
    } else if (option == "-kesmoservers") {
      servers = value;
    } else if (option == "-kesmohost") {
      host = value;
    } else if (option == "-kesmoport") {
      port = std::atoi(value.c_str());
    } else if (option == "-where") {
      where = value;
      haveWhere = true;
    } else if (option == "-filetype") {
      if (!parseFileType(value, fileType)) {
        fmt_error("Invalid argument %s for -filetype option", value.c_str());
        return error(USAGE, "", 0);
      }
    } else if (option == "-logpath") {
      logpath = value;
    } else if (option == "-id") {
      id = value;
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
    } else if (option == "-cleanup") {
      cleanup = std::atoi(value.c_str());
    } else if (option == "-kesmotimeout") {
      timeout = std::atoi(value.c_str());
    } else if (option == "-kesmowait") {
      wait = std::atoi(value.c_str());
    } else {
      return error(USAGE, "", 0);
    }
  }
  if (servers.empty()) {
    if (host.empty())
      return error(
          "[ERROR] use -kesmohost or the environment variable KESMO_HOST\n        to specify the "
          "hostname of the KESMO server ",
          "", 0);
    if (port == 0)
      return error(
          "[ERROR] use -kesmoport or the environment variable KESMO_PORT\n          to specify "
          "the port number of the KESMO server ",
          "", 0);
  } else {
    host = "";
    port = 0;
  }
  if (cleanup != 0 && cleanup != 1)
    return usageError("invalid value for option -cleanup: should be 0 or 1");
  if (timeout < 1)
    return usageError("invalid value for option -kesmoTimeout: should be greater than 0");
  if (wait != 0 && wait != 1)
    return usageError("invalid value for option -kesmoWait: should be 0 or 1");
  if (!subscribe.empty()) {
    char user[256], rhost[256], dir[1024];
    if (std::sscanf(subscribe.c_str(), "%255[^@]@%255[^:]:%1023s", user, rhost, dir) != 3)
      return error(USAGE, "", 0);
    ::setenv("QUZ_CONFIG", subscribe.c_str(), 1);
    quzHost = rhost;
  }
  char* ownHost = RCPW::getHostName();
  if (quzHost.empty() && ownHost) quzHost = ownHost;
  if (quzData.empty()) quzData = env("QUZ_DATA").empty() ? "." : env("QUZ_DATA");
  if (polldir.empty()) polldir = env("QUZ_LOG").empty() ? "." : env("QUZ_LOG");
  if (baddir.empty())
    baddir = !env("BAD_DIR").empty() ? env("BAD_DIR")
                                     : (!env("QUZ_DATA").empty() ? env("QUZ_DATA") : ".");
  if (backlogdir.empty()) backlogdir = quzData;
  ::umask(0002);
  char name[128];
  std::snprintf(name, sizeof name, "%.32s-%.32s", "kesmoIngest", ownHost ? ownHost : "");
  std::free(ownHost);
  std::string taskName = name;
  if (!id.empty()) taskName += "-" + id;
  if (taskName.size() > 79) taskName.resize(79);
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  std::unique_ptr<kesmoIngest> ingest(new kesmoIngest(
      taskName.c_str(), text(id), quzHost.c_str(), text(quzId), quzData.c_str(), polldir.c_str(),
      backlogdir.c_str(), verbose, 200, logpath.c_str(), taskName.c_str(), baddir.c_str(),
      text(servers), host.c_str(), port, logdb, haveWhere ? where.c_str() : nullptr, fileType,
      backlog, backsince.c_str(), backto.c_str(), cleanup, timeout, wait));
  if (ingest->status() != 0) return error("error initializing kesmoIngest", "", 0);
  ingest->reportInfo(nullptr);
  ingest->mainLoop();
  ingest.reset();
  return 0;
}
