/*
 * Sets up and tears down the process's one transfer task and supplies default hooks that derived
 * classes can override. The constructor runs init and publishes the object in rcpw_ only if that
 * succeeds; the signal handler finds the object there. Nothing is thrown, so callers must look at
 * status() first. A stop request is kept in quit_, whether it comes from a signal, a shutdown
 * message or quit().
 */
#include "RCPW.h"
#include "VemsAtomicFile.h"
#include "vemsDetach.h"
#include "vemsLogText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"

RCPW* RCPW::rcpw_ = nullptr;
const char* RCPW::rshCmd_ = "rsh";
const char* RCPW::rshCommand_ = "rsh";

namespace {

// Set once by a program that forwards with threads, before any thread starts.
bool threadsInUse = false;

// Archive names of received files: a process-wide counter.
int archiveCounter = 0;

// The copy is released with free. Null passes through, so an optional field stays null.
char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

const char* signalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGTERM:
      return "SIGTERM";
    default:
      return nullptr;
  }
}

void onSignal(int sig) {
  RCPW* object = RCPW::rcpw();
  const char* name = signalName(sig);
  // A signal without a name here just raises the quit flag and lets the program go on to its own
  // end. The named ones clean up and exit.
  if (name == nullptr) {
    if (object) object->quit();
    return;
  }
  // A worker may be inside the log itself: it ends at once, without a word.
  if (vemsInDetachedWorker()) vemsChildExitOnSignal(0);
  log_message("received signal %s, closing down...", name);
  // std::exit does not destroy objects on the stack, so the pid file has to be removed here and
  // not left to the destructor.
  if (object) object->cleanup();
  std::exit(0);
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists under another
// user. Zero and negative numbers are excluded because kill takes them as process groups.
bool processExists(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

RCPW::RCPW(const char* name, const char* polldir, int verbose, const char* logpath,
           const char* logname, int installSignalHandlers, int daemon)
    : name_(nullptr),
      user_(getUserName()),
      host_(getHostName()),
      logname_(nullptr),
      tmpdir_(nullptr),
      pidfile_(nullptr),
      transferStartTime_(0),
      transferBytesPerSec_(0),
      avgTransferBytesPerSec_(0),
      bulkMessagesReceived_(0),
      bulkMessagesSent_(0),
      installSignalHandlers_(installSignalHandlers),
      daemon_(daemon),
      errorMsg_{},
      status_(0),
      verbose_(verbose),
      logpath_(copy(logpath ? logpath : "-")),
      quit_(0),
      listing_(&RCPW::pollsFor, POLL_LISTING_MAX) {
  // A second object fails without touching the first one's registration. Its pointers are null or
  // its own, so its destructor can still free them.
  if (rcpw_ != nullptr) {
    status_ = error("An instance of an RCPW class (or derived class) already exists", "", 0);
    return;
  }
  status_ = init(name, polldir, logname);
  if (status_ == 0) rcpw_ = this;
}

RCPW::~RCPW() {
  // pidfile_ is set only after this object has written the file, so a start refused because the
  // task already runs leaves the running task's file in place.
  if (pidfile_ != nullptr) ::unlink(pidfile_);
  std::free(pidfile_);
  std::free(name_);
  std::free(logname_);
  std::free(tmpdir_);
  std::free(logpath_);
  std::free(user_);
  std::free(host_);
  // Only the registered object removes the log handlers; destroying a rejected second one must not
  // silence the first.
  if (rcpw_ == this) {
    rcpw_ = nullptr;
    set_log_message_handler(nullptr);
    set_error_handler(nullptr);
  }
}

int RCPW::init(const char* name, const char* polldir, const char* logname) {
  errorMsg_[0] = '\0';
  initLogMutex();
  if (name != nullptr && *name != '\0') {
    name_ = copy(name);
  } else {
    char generated[32];
    // Process 4711 without a name becomes task_4711.
    std::snprintf(generated, sizeof generated, "task_%d", static_cast<int>(::getpid()));
    name_ = copy(generated);
  }
  // Comes before the signal handlers and the log, so a second copy of a running daemon stops
  // without opening the log.
  if (daemon_ && checkPidFile() != 0) return 1;
  logname_ = copy(logname && *logname ? logname : name_);
  if (installSignalHandlers_ && daemon_) installSignalHandlers();
  int rc = openLogfile();
  if (rc != 0) return rc;
  // The poll directory is checked while rcpw_ is still unset: addTask needs no object.
  rc = addTask(name_, nullptr, nullptr, polldir);
  if (rc != 0) return rc;
  return checkPollDirectory(tmpdir_);
}

int RCPW::checkPidFile() {
  const char* logdir = std::getenv("QUZ_LOG");
  std::string path = logdir && *logdir ? std::string(logdir) + "/" + name_ + ".pid"
                                       : std::string("./") + name_ + ".pid";
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    int pid = 0;
    int fields = std::fscanf(f, "%d", &pid);
    std::fclose(f);
    // A file left by a dead process, or one without a number, is simply replaced. The own pid does
    // not count as a running task: numbers are reused, so a leftover file may hold it.
    if (fields == 1 && pid != static_cast<int>(::getpid()) && processExists(pid))
      return fmt_error("task %s is already running", name_);
  }
  VemsAtomicFile pid(path, 0644);
  if (!pid.write(std::to_string(::getpid()) + "\n") || !pid.commit())
    return sys_error("can't create file: ", path.c_str());
  pidfile_ = copy(path.c_str());
  return 0;
}

// Anybody who can write into the poll directory could drop messages there; refuse
// one that every account can write to.
int RCPW::checkPollDirectory(const char* dir) {
  struct stat st;
  if (dir == nullptr || ::stat(dir, &st) != 0)
    return sys_error("can't access poll directory: ", dir);
  if (!S_ISDIR(st.st_mode)) return error("poll directory is not a directory: ", dir, 0);
  // Only the write bit for others counts: mode 0775 passes, 0777 is refused, and so is 1777
  // despite its sticky bit.
  if (st.st_mode & S_IWOTH) return error("poll directory is writable by others: ", dir, 0);
  return 0;
}

// Enters a task as located and connected without any handshake. Host and user default to this
// process's own, and a null or empty polldir means the current directory.
int RCPW::addTask(const char* name, const char* host, const char* user, const char* polldir) {
  char abs[PATH_MAX];
  int changed = 0;
  if (fileAbsPath(polldir && *polldir ? polldir : ".", abs, sizeof abs, changed) != 0) return 1;
  // Registering the own name is what sets tmpdir_; init depends on this before it checks the poll
  // directory.
  if (name_ != nullptr && name != nullptr && std::strcmp(name, name_) == 0) {
    std::free(tmpdir_);
    tmpdir_ = copy(abs);
  }
  RCPWTask* task = RCPWTask::findTask(name);
  task->host(host ? host : host_);
  task->user(user ? user : user_);
  task->rdir(abs);
  task->located = 1;
  task->connected = 1;
  return 0;
}

int RCPW::deleteTask(const char* name) {
  RCPWTask::findTask(name)->removeTask();
  return 0;
}

int RCPW::installSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  const int caught[] = {SIGINT, SIGTERM, SIGQUIT, SIGILL, SIGABRT,
                        SIGFPE, SIGSEGV, SIGBUS,  SIGPIPE};
  for (int sig : caught) sigaction(sig, &action, nullptr);
  // Ignored so that the task outlives the terminal it was started from.
  std::signal(SIGHUP, SIG_IGN);
  return 0;
}

std::string RCPW::getMachineName(const char* addr) {
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  if (addr == nullptr || ::inet_pton(AF_INET, addr, &sa.sin_addr) != 1) return "";
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes the lookup fail where it would otherwise return the dotted address as text,
  // so a non-empty result is a real host name.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return "";
  return host;
}

int RCPW::connected(const char*) { return 0; }

int RCPW::handleWait() {
  ::sleep(1);
  return 0;
}

int RCPW::handleFilesystems() { return 0; }

int RCPW::disconnected(const char* name) {
  if (verbose_) log_message("%s: task '%s' has disconnected", name_, name);
  RCPWTask::findTask(name)->reset();
  // Called through the virtual deleteTask, so a derived class's version runs here as well.
  deleteTask(name);
  return 0;
}

int RCPW::transferred(const char*, int, int, int, const Mem&) { return 0; }

int RCPW::machineLost(const char*) { return 0; }

int RCPW::received(const char* name, char* message, int length, int type, const char* id) {
  if (verbose_) {
    log_message("%s: received plain message from '%s', length: %d bytes, type: %d, id: %s", name_,
                name, length, type, id);
    if (verbose_ >= 2) log_message("Message received: %s", vemsLogText(message).c_str());
  }
  return 0;
}

int RCPW::received(const char* name, Mem& message, int type, char* id, const char* archiveName,
                   const char*, const char*) {
  // A message held without a file name is passed over silently.
  if (message.filename(0) != nullptr)
    log_message("%s: received file '%s' from '%s', length: %d bytes, type: %d, id: %s", name_,
                fileBasename(archiveName), name, static_cast<int>(message.size()), type, id);
  return 0;
}

// A non-zero status changes just the wording of the log line; the hook itself still returns 0.
int RCPW::sent(const char* name, const Mem& message, int status) {
  if (message.filename(0) != nullptr)
    log_message("%s: %s %s (%d bytes) to %s", name_,
                status == 0 ? "delivered file" : "failed to deliver file",
                fileBasename(message.filename(0)), static_cast<int>(message.size()), name);
  else
    log_message("%s: %s (%d bytes) to %s", name_,
                status == 0 ? "delivered bulk message" : "failed to deliver bulk message",
                static_cast<int>(message.size()), name);
  return 0;
}

int RCPW::sendError(const char*) { return 0; }

int RCPW::poll() { return 0; }

int RCPW::shutdownRequested(const char* name) {
  if (verbose_) log_message("%s: Shutdown request received from task '%s'", name_, name);
  // Only raises the flag; nothing is stopped here.
  quit_ = 1;
  return 0;
}

int RCPW::getArchFileName(const char*, char*, int, const char*, const char*, char* filename,
                          char* archiveName, int& deleteFlag, int&) {
  // Names run .rcpw0, .rcpw1 and so on in the poll directory. Both buffers get the same path, so
  // the file is received directly under its archive name.
  std::snprintf(filename, 1024, "%s/.rcpw%d", tmpdir_, archiveCounter++);
  std::strcpy(archiveName, filename);
  deleteFlag = 0;
  return 0;
}

// The default deletes the message file and leaves the bulk file alone; a derived class that wants
// to keep bad messages must override this.
int RCPW::moveBaddir(const char* filename, const char*) {
  ::unlink(filename);
  log_message("%s: [WARNING} File %s removed", name_, filename);
  return 0;
}

int RCPW::requestFile(const char* filename, const char* bulkFilename, int, const char*) {
  // The default makes no request and treats the message as bad, going through the virtual
  // moveBaddir so that an override decides its fate.
  return moveBaddir(filename, bulkFilename);
}

int RCPW::transferLogfile(const char*) { return 0; }

int RCPW::startPolling(int) { return 0; }

int RCPW::fileAlreadyReceived(const char*, int, const char*) { return 0; }

int RCPW::stopPolling() { return 0; }

int RCPW::cleanup() {
  if (vemsInDetachedWorker()) return 0;  // the pid file is the server's
  log_message("cleaning up...");
  if (pidfile_ != nullptr) {
    ::unlink(pidfile_);
    std::free(pidfile_);
    // Cleared so that the destructor neither frees the name twice nor removes a pid file that
    // another process has written since.
    pidfile_ = nullptr;
  }
  return 0;
}

int RCPW::isConnected(const char* name) { return RCPWTask::findTask(name)->connected; }

// $HOST takes precedence over the system's name. The caller frees the result, as with getUserName
// and getTaskName.
char* RCPW::getHostName() {
  const char* env = std::getenv("HOST");
  if (env != nullptr && *env != '\0') return copy(env);
  // The zeroed array and the byte held back from gethostname keep the name terminated even if it
  // is cut.
  char host[HOST_NAME_MAX + 1] = "";
  ::gethostname(host, sizeof host - 1);
  return copy(host);
}

char* RCPW::getUserName() {
  const char* env = std::getenv("USER");
  if (env != nullptr && *env != '\0') return copy(env);
  struct passwd* pw = ::getpwuid(::getuid());
  return copy(pw ? pw->pw_name : "");
}

// nameFmt must accept two strings and an int, in that order. The default format uses only the
// strings, so "arch" on host "w1" gives "arch-w1" whatever the pid. A pid of 0 stands for this
// process.
char* RCPW::getTaskName(const char* name, const char* nameFmt, const char* hostname, int pid) {
  char* ownHost = hostname ? nullptr : getHostName();
  char buf[1024];
  std::snprintf(buf, sizeof buf, nameFmt ? nameFmt : "%s-%s", name ? name : "",
                hostname ? hostname : ownHost, pid ? pid : static_cast<int>(::getpid()));
  std::free(ownHost);
  return copy(buf);
}

bool RCPW::usePthreads() { return threadsInUse; }

void RCPW::setUsePthreads(bool use) { threadsInUse = use; }

// Cuts at the last dot only: /data/a.b.fits gives "a.b". The caller's buffer must hold the whole
// base name first.
void RCPW::getBasenameNoSuff(const char* pathname, char* baseFilename) {
  std::strcpy(baseFilename, fileBasename(pathname));
  if (char* dot = std::strrchr(baseFilename, '.')) *dot = '\0';
}

void RCPW::replaceSpecialChar(char* name, char specialChar, char targetChar) {
  for (char* p = name; p && *p; ++p)
    if (*p == specialChar) *p = targetChar;
}

int RCPW::blockSignal(int sig, sigset_t* oldmask) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  // SIG_SETMASK replaces the whole mask, so while it is in force sig is the only signal blocked.
  // oldmask must be kept and handed to unBlockSignal.
  if (sigprocmask(SIG_SETMASK, &mask, oldmask) != 0) return sys_error("SIG_SETMASK error ", "");
  return 0;
}

// Ends the section begun by blockSignal. A signal that arrived meanwhile is turned into a quit
// request, and then the saved mask is restored.
int RCPW::unBlockSignal(int sig, sigset_t* oldmask) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return sys_error("sigpending error ", "");
  if (sigismember(&pending, sig)) {
    quit_ = 1;
    // Taken here, so that the quit request ends the loop between messages instead of
    // reaching the handler or the default action when the mask is restored.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    // A zero timeout takes the pending signal without waiting.
    struct timespec none = {0, 0};
    sigtimedwait(&only, nullptr, &none);
  }
  if (sigprocmask(SIG_SETMASK, oldmask, nullptr) != 0) return sys_error("SIG_SETMASK error ", "");
  return 0;
}
