// kesmoIngest: the subscriber that archives every file on the archive server.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "kesmo.h"
#include "kesmoIngest.h"
#include "merrowMessages.h"
#include "vemsSubscriberOptions.h"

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

// Prints the specific complaint first and the option list after it; the result of error() goes
// back to main, which uses it as the exit status.
int usageError(const char* text) {
  error(text, "", 0);
  return error(USAGE, "", 0);
}

}  // namespace

int main(int argc, char** argv) {
  VemsSubscriberOptions o;
  std::string servers = vemsEnv("KESMO_SERVERS"), host = vemsEnv("KESMO_HOST"), where, backlogdir;
  // atoi yields 0 for text without a leading number, and 0 is what the port check further down
  // treats as not given.
  int port = std::atoi(vemsEnv("KESMO_PORT").c_str());
  FileType fileType = FITSFRAME;
  int cleanup = 0, timeout = 600, wait = 1;
  bool haveWhere = false;
  // Arguments are taken in pairs of name and value. -version is tested before the check for a
  // value, so it also works as the last word, and it ends the program before later arguments are
  // looked at.
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-version") {
      const char* version = kesmoVersion();
      std::printf("VEMS Version: %s\nKESMO Version: %s\n", "4.3.7", version ? version : "");
      return 0;
    }
    if (i + 1 >= argc) return error(USAGE, "", 0);
    const std::string value = argv[i + 1];
    // What vemsTakeSubscriberOption accepts never reaches the names below; a name that neither
    // side knows ends in the usage text.
    if (vemsTakeSubscriberOption(option, value, o)) continue;
    if (option == "-kesmoservers") {
      servers = value;
    } else if (option == "-kesmohost") {
      host = value;
    } else if (option == "-kesmoport") {
      port = std::atoi(value.c_str());
    } else if (option == "-where") {
      where = value;
      // Keeps an empty clause apart from no clause: the first is handed to the client as "", the
      // second as null.
      haveWhere = true;
    } else if (option == "-filetype") {
      if (!vemsFileType(value, fileType)) {
        fmt_error("Invalid argument %s for -filetype option", value.c_str());
        return error(USAGE, "", 0);
      }
    } else if (option == "-backlogdir") {
      backlogdir = value;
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
    // A server list wins over host and port, even when these were given on the command line, so
    // the client gets one kind of address.
    host = "";
    port = 0;
  }
  if (cleanup != 0 && cleanup != 1)
    return usageError("invalid value for option -cleanup: should be 0 or 1");
  // A timeout that is not a number arrives here as 0 from atoi and is refused as well.
  if (timeout < 1)
    return usageError("invalid value for option -kesmoTimeout: should be greater than 0");
  if (wait != 0 && wait != 1)
    return usageError("invalid value for option -kesmoWait: should be 0 or 1");
  // Has to come before the two defaults below, which read quzHost and quzData from o.
  if (!vemsSettleSubscriberOptions(o)) return error(USAGE, "", 0);
  // Without a data handling server named, the one on this host.
  if (o.quzHost.empty()) {
    char* ownHost = RCPW::getHostName();
    if (ownHost) o.quzHost = ownHost;
    // The name was copied into o.quzHost, so the buffer can go; free() accepts null, which covers
    // a failed lookup.
    std::free(ownHost);
  }
  if (backlogdir.empty()) backlogdir = o.quzData;
  ::umask(0002);
  const std::string taskName = vemsTaskName("kesmoIngest", o.id, 79);
  // Turns an empty string into null. The pointer leads into the caller's string, so that string
  // must stay alive and unchanged while the client may use it.
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  std::unique_ptr<kesmoIngest> ingest(
      new kesmoIngest(taskName.c_str(), text(o.id), o.quzHost.c_str(), text(o.quzId),
                      o.quzData.c_str(), o.polldir.c_str(), backlogdir.c_str(), o.verbose, 200,
                      o.logpath.c_str(), taskName.c_str(), o.baddir.c_str(), text(servers),
                      host.c_str(), port, o.logdb, haveWhere ? where.c_str() : nullptr, fileType,
                      o.backlog, o.backsince.c_str(), o.backto.c_str(), cleanup, timeout, wait));
  // The constructor can only report failure through status(), so it is asked before the main loop
  // starts.
  if (ingest->status() != 0) return error("error initializing kesmoIngest", "", 0);
  ingest->reportInfo(nullptr);
  ingest->mainLoop();
  // Runs the destructor while the strings whose pointers were handed to the constructor still
  // exist.
  ingest.reset();
  return 0;
}
