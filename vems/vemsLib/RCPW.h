// The transfer object: makes a process an on-line archive task with a name, a poll
// directory, a pid file, signal handling and a night log, and declares the virtual
// operations through which the transport, the poll loop and the log call the
// program's own code. At most one RCPW exists per process.
//
// Operations return 0 for success; failures are reported through libmerrow's error
// functions, whose non-zero result is passed on as the status.
#pragma once

#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <string>

#include "Mem.h"
#include "RCPWTask.h"
#include "VemsPollListing.h"
#include "VemsReportOnce.h"

class RCPW {
 public:
  RCPW(const char* name, const char* polldir, int verbose, const char* logpath, const char* logname,
       int installSignalHandlers, int daemon);
  virtual ~RCPW();
  RCPW(const RCPW&) = delete;
  RCPW& operator=(const RCPW&) = delete;

  // Hooks and handlers, in the order of their slots.
  virtual int connected(const char* name);
  virtual int handleWait();
  virtual int handleFilesystems();
  virtual int disconnected(const char* name);
  virtual int transferred(const char* name, int transferredBytes, int totalBytes, int sendFlag,
                          const Mem& message);
  virtual int machineLost(const char* name);
  // A text message; message is terminated and may be changed.
  virtual int received(const char* name, char* message, int length, int type, const char* id);
  // A file: message is the opened archive file.
  virtual int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
                       const char* msgName, const char* origName);
  virtual int sent(const char* name, const Mem& message, int status);
  virtual int sendError(const char* name);
  virtual int poll();
  virtual int read(const char* dir, const char* const* suffixes, int maxMessages, int& n);
  virtual int shutdownRequested(const char* name);
  // filename and archiveName are buffers of 1024 bytes; id one of 11 (in and out).
  virtual int getArchFileName(const char* name, char* id, int type, const char* sourcePathname,
                              const char* curname, char* filename, char* archiveName,
                              int& deleteFlag, int& memFlags);
  virtual int trySend(const char* host, const char* name, const Mem& message, int wait, int type,
                      const char* id, int ctrlflag);
  virtual int moveBaddir(const char* filename, const char* bulkFilename);
  virtual int requestFile(const char* filename, const char* bulkFilename, int fileCode,
                          const char* id);
  virtual int openLogfile();
  virtual int transferLogfile(const char* oldLogname);
  virtual int updateStatistics(long nbytes, const char* toFrom, const char* taskName);
  virtual int deleteTask(const char* name);
  virtual int installSignalHandlers();
  // Host name of a dotted IPv4 address, "" when it has none.
  virtual std::string getMachineName(const char* addr);
  virtual int addTask(const char* name, const char* host, const char* user, const char* polldir);
  virtual int transfer(const char* localfile, const char* host, const char* user,
                       const char* remotefile, int wait, int rmflag, const char* name);

  int status() const { return status_; }
  void verbose(int level) { verbose_ = level; }
  int verbose() const { return verbose_; }
  void quit() { quit_ = 1; }
  int quitRequested() const { return quit_; }
  const char* name() const { return name_; }

  virtual int locate(const char* host, const char* name, int wait);
  virtual int connect(const char* name, int wait);
  virtual int connect(const char* host, const char* name, int wait);

  virtual int send(const char* host, const char* name, const Mem& message, int wait, int type,
                   const char* id, int ctrlflag);
  virtual int send(const char* host, const char* name, const void* message, int length, int wait,
                   int type, const char* id, int ctrlflag);
  virtual int send(const char* host, const char* name, const char* message, int wait, int type,
                   const char* id, int ctrlflag);
  virtual int send(const char* name, const Mem& message, int wait, int type, const char* id,
                   int ctrlflag);
  virtual int send(const char* name, const void* message, int length, int wait, int type,
                   const char* id, int ctrlflag);
  virtual int send(const char* name, const char* message, int wait, int type, const char* id,
                   int ctrlflag);

  virtual int read(int& n);
  virtual int mainLoop();
  virtual int startPolling(int nsecs);
  virtual int fileAlreadyReceived(const char* id, int type, const char* archiveName);
  virtual int stopPolling();
  // A null-terminated array of full paths (the array and every path the caller's),
  // or null. compar null: by message sequence, ties by path.
  virtual char** getDirectoryListing(const char* dir, const char* const* suffixes,
                                     int (*compar)(const void*, const void*), int maxFiles);
  virtual void freeDirectoryListing(char** list);
  virtual int cleanup();
  virtual int isConnected(const char* name);

  // Sends one local file to the server task without the connect handshake.
  int tryTransferToQuz(const char* localfile, const char* senderId, const char* quzName, int wait,
                       int rmflag);
  // The current retry delay of tryTransferToQuz in seconds.
  static int quzRetryDelay();

  static char* getHostName();
  static char* getUserName();
  static char* getTaskName(const char* name, const char* nameFmt, const char* hostname = nullptr,
                           int pid = 0);
  static bool usePthreads();
  static void setUsePthreads(bool use);
  static void getBasenameNoSuff(const char* pathname, char* baseFilename);
  static void replaceSpecialChar(char* name, char specialChar, char targetChar);
  // The process's object, or null.
  static RCPW* rcpw() { return rcpw_; }

  const char* polldir() const { return tmpdir_; }
  const char* logpath() const { return logpath_; }
  const char* getErrorMsg() const { return errorMsg_; }
  void setTransferStartTime(time_t t) { transferStartTime_ = t; }
  time_t transferStartTime() const { return transferStartTime_; }
  float transferBytesPerSec() const { return transferBytesPerSec_; }
  float avgTransferBytesPerSec() const { return avgTransferBytesPerSec_; }
  int bulkMessagesReceived() const { return bulkMessagesReceived_; }
  int bulkMessagesSent() const { return bulkMessagesSent_; }

  int blockSignal(int sig, sigset_t* oldmask);
  int unBlockSignal(int sig, sigset_t* oldmask);

  // 0 when the command succeeded (exit 0 and no error text), 1 otherwise.
  int runCommand(const char* cmd);
  // The calling thread's limit for the commands it runs; no process alarm is used.
  static void setTimeOut(unsigned seconds);
  static void unsetTimeOut();
  static void log_message_(const char* msg);
  static void log_error_(const char* msg);
  // The calling thread's log lines are held from holdLogLines() to releaseLogLines(write),
  // then written (write true) or dropped.
  static void holdLogLines();
  static void releaseLogLines(bool write);
  static void initLogMutex();
  static void lockLogMutex();
  static void unlockLogMutex();
  // The name of the log file in use ("" until one is opened).
  static std::string currentLogFile();

  // Remote shell commands: for deliveries, and for the start-up copy test.
  static const char* rshCmd_;
  static const char* rshCommand_;

 protected:
  int handleCtrlMessage(const char* filename);
  // The pause of tryTransferToQuz after a failure.
  virtual int retryWait(unsigned seconds);
  void storeErrorMsg(const char* msg);
  // The poll keeps its listing from pass to pass (VemsPollListing); for a program
  // that does not order its listing itself.
  void keepPollListing() { listing_.keep(true); }

  char* name_;
  char* user_;
  char* host_;
  char* logname_;
  char* tmpdir_;
  char* pidfile_;
  time_t transferStartTime_;
  float transferBytesPerSec_;
  float avgTransferBytesPerSec_;
  int bulkMessagesReceived_;
  int bulkMessagesSent_;
  int installSignalHandlers_;
  int daemon_;
  char errorMsg_[256];
  int status_;
  int verbose_;
  char* logpath_;
  volatile sig_atomic_t quit_;

 private:
  // A directory listing reads at most this many entries.
  static constexpr int POLL_LISTING_MAX = 102399;
  // Whether a poll directory's entry of that name is a message the poll lists.
  static bool pollsFor(const char* name);

  int init(const char* name, const char* polldir, const char* logname);
  int checkPidFile();
  int openLogfileOnce();
  int checkPollDirectory(const char* dir);
  int stageText(const Mem& message, char* path, size_t size);
  // The message files of list (null-terminated) whose suffix is one of suffixes.
  int readListed(const char* const* list, const char* const* suffixes, int maxMessages, int& n);
  // False (reported once) for an entry the poll must pass by: junk, or a message
  // already refused that could not be moved aside.
  bool admitEntry(const char* path, const char* base, const char* to);
  // The removal step after a message's handler: true when the message is gone.
  bool finishMessage(const char* path, bool isText, int result, int& n);
  // A message that can never be handled: moved aside, or remembered when it stays.
  void setAside(const char* path);
  // True (reported, set aside) for a text larger than bound: it is never read.
  bool refuseOversized(const char* path, off_t bound);
  int receiveFile(const char* path, char* id, int type, const char* file, const char* from,
                  int& result, bool& done);
  // One text message; loaded false when it could not be read.
  int receiveText(const char* path, const char* from, int type, const char* id, bool& loaded);

  // Poll entries already reported; only the poll's thread uses it.
  VemsReportOnce reported_;
  // Texts refused by their handler and still waiting: retried without their lines.
  VemsReportOnce refused_;
  // The own poll directory's listing.
  VemsPollListing listing_;

  // The one object of the process (null when there is none).
  static RCPW* rcpw_;
};
