// Construction of a server client: the server's address from $QUZ_CONFIG, the remote
// copy test, the directory checks and the subscription password.
#include "VEMC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "QuzPassword.h"
#include "TimeStamp.h"
#include "VEMCTimeOuts.h"
#include "VemsAtomicFile.h"
#include "merrowMessages.h"
#include "vemsShellCommand.h"
#include "vemsShellQuote.h"

namespace {

char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

// Stem of the copy-test file in the working directory: each process makes its own,
// so clients started at once in one directory never remove each other's.
const char* TEST_FILE = ".test";

}  // namespace

VEMCTimeOuts& vemcTimeOuts() {
  static VEMCTimeOuts timeOuts;
  return timeOuts;
}

namespace {
// Process-wide, set once by a program's main before its task is built.
bool serverless = false;
}  // namespace

void VEMC::setServerless(bool on) { serverless = on; }

VEMC::VEMC(const char* name, TaskType tasktype, const char* id, const char* quzHost,
           const char* quzId, const char* quzData, const char* polldir, const char* backlogdir,
           int verbose, int priority, const char* logPath, const char* logName, const char* baddir,
           bool logdb, bool backlog, const char* backsince, const char* backto, FileType fileType,
           const char* where, int installSignalHandlers, int daemon)
    : RCPW(name, polldir, verbose, logPath, logName, installSignalHandlers, daemon),
      taskType_(tasktype),
      quzHost_(copy(quzHost)),
      quzId_(copy(quzId)),
      quzName_(nullptr),
      quzDataRoot_(copy(quzData)),
      backlogRoot_(copy(backlogdir)),
      quzData_(quzDataRoot_),
      backlogdir_(backlogRoot_),
      baddir_(copy(baddir)),
      id_(copy(id)),
      connectMessage_(nullptr),
      cleanupFiles_(false),
      resubscribe_(0),
      priority_(priority),
      logdb_(logdb),
      fileType_(fileType),
      ingestNight_{},
      where_(copy(where)),
      backlog_(backlog),
      backsince_(copy(backsince ? backsince : "*")),
      backto_(copy(backto ? backto : "*")),
      connecting_(false),
      cleaningUp_(false) {
  if (status_ == 0) status_ = construct(quzData, polldir, backlogdir, logPath, baddir);
}

VEMC::~VEMC() {
  std::free(connectMessage_);
  std::free(quzHost_);
  std::free(quzId_);
  std::free(quzName_);
  std::free(baddir_);
  std::free(id_);
  std::free(where_);
  std::free(backsince_);
  std::free(backto_);
  std::free(quzDataRoot_);
  std::free(backlogRoot_);
}

int VEMC::construct(const char* quzData, const char* polldir, const char* backlogdir,
                    const char* logPath, const char* baddir) {
  if (taskType_ != QUZTASK || quzHost_ != nullptr) {
    int rc = checkQuzConfig();
    if (rc != 0) return rc;
  }
  if (quzHost_ != nullptr) {
    char buf[1024];
    if (quzId_ != nullptr)
      std::snprintf(buf, sizeof buf, "QUZ-%s-%s", quzHost_, quzId_);
    else
      std::snprintf(buf, sizeof buf, "QUZ-%s", quzHost_);
    quzName_ = copy(buf);
  }
  int status = 0;
  struct Check {
    const char* dir;
    const char* invalid;
    bool skip;
  };
  const bool logToStdout = logPath != nullptr && std::strcmp(logPath, "-") == 0;
  const Check checks[] = {{quzData, "quzData is invalid", false},
                          {polldir, "polldir is invalid", false},
                          {backlogdir, "backlogdir is invalid", false},
                          {logPath, "logpath is invalid", logToStdout},
                          {baddir, "baddir is invalid", false}};
  for (const Check& c : checks) {
    if (c.skip) continue;
    if (checkDirectory(c.dir) != 0) {
      int rc = error(c.invalid, "", 0);
      if (status == 0) status = rc;
    }
  }
  std::snprintf(ingestNight_, sizeof ingestNight_, "%s", TimeStamp().getNight());
  // A file that is given but refused stops the task at once; none at all is reported
  // when the task tries to subscribe, supply or monitor.
  if (quzHost_ != nullptr && std::getenv("QUZ_PASSWD_FILE") != nullptr) {
    int rc = readQuzPassword(passwd_);
    if (rc != 0 && status == 0) status = rc;
  }
  return status;
}

int VEMC::checkQuzConfig() {
  const char* config = std::getenv("QUZ_CONFIG");
  if (config == nullptr) return error("the environment variable $QUZ_CONFIG is not set", "", 0);
  char user[256], host[256], dir[1024];
  if (std::sscanf(config, "%255[^@]@%255[^:]:%1023s", user, host, dir) != 3)
    return error("bad rcp string", "", 0);
  if (quzHost_ == nullptr)
    quzHost_ = copy(host);
  else if (std::strcmp(quzHost_, host) != 0)
    return fmt_error("%s given as quz host is not consistent with %s", quzHost_, config);
  // A task that never talks to the server has no use for the copy path to it.
  if (!serverless && checkRcpString(user, host, dir) != 0)
    return fmt_error("can't use \"%s\" as rcp_string", config);
  return 0;
}

// The account, host and directory come from the environment: each is quoted for our
// shell, and the directory again for the remote shell that reads it.
int VEMC::checkRcpString(const char* user, const char* host, const char* dir) {
  ::umask(002);
  VemsAtomicFile test(TEST_FILE, 0660);
  if (!test.ok()) return sys_error("can't create file: ", TEST_FILE);
  const std::string local = test.temporaryPath();
  const std::string target = std::string(user) + "@" + host + ":" + vemsShellQuote(dir);
  const std::string remove = "\\rm -f " + vemsShellQuote(std::string(dir) + "/" + local);
  char cmd[8192];
  std::snprintf(cmd, sizeof cmd, "if rcp -p %s %s;              then %s %s -l %s -n %s; fi",
                vemsShellQuote(local).c_str(), vemsShellQuote(target).c_str(), rshCommand_,
                vemsShellQuote(host).c_str(), vemsShellQuote(user).c_str(),
                vemsShellQuote(remove).c_str());
  if (verbose_ >= 2) log_message("%s: exec %s", name_, cmd);
  setTimeOut(static_cast<unsigned>(vemcTimeOuts().rcpTest));
  int status = 0;
  {
    vemsShellCommand command(cmd);
    const char* err = command.stdErr() ? command.stdErr() : "";
    if (command.status() != 0 || std::strlen(err) > 1)
      status = fmt_error("error executing command: %s: %.600s", cmd, err);
  }
  unsetTimeOut();
  return status;
}

int VEMC::checkDirectory(const char* dir) {
  struct stat st;
  if (dir == nullptr || ::stat(dir, &st) != 0)
    return fmt_error("Cannot stat the directory %s", dir ? dir : "");
  if (!S_ISDIR(st.st_mode)) return fmt_error("The file %s is not a directory", dir);
  if (!(st.st_mode & S_IWUSR)) return fmt_error("The directory %s is not writable", dir);
  if (!(st.st_mode & S_IRUSR)) return fmt_error("The directory %s is not readable", dir);
  if (!(st.st_mode & S_IXUSR)) return fmt_error("The directory %s is not executable", dir);
  return 0;
}

void VEMC::setTimeOuts(int connectRetry, int diskFullWait, int rcpTestTimeOut) {
  vemcTimeOuts() = VEMCTimeOuts{connectRetry, diskFullWait, rcpTestTimeOut};
}
