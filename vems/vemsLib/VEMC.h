// The base of every on-line archive program: an RCPW that is a client of the data
// handling server. It connects to the server, subscribes (or supplies, or monitors),
// answers the server's plain messages, asks for files it missed, files what it
// receives under its archive name, keeps refused files aside and journals what it
// handled. Programs change its behaviour by overriding the virtual operations.
#pragma once

#include <iosfwd>
#include <string>

#include "BulkMessageErrorCode.h"
#include "QuzData.h"
#include "RCPW.h"
#include "SybaseConnection.h"

class VEMC : public RCPW {
 public:
  VEMC(const char* name, TaskType tasktype, const char* id, const char* quzHost, const char* quzId,
       const char* quzData, const char* polldir, const char* backlogdir, int verbose, int priority,
       const char* logPath, const char* logName, const char* baddir, bool logdb, bool backlog,
       const char* backsince, const char* backto, FileType fileType, const char* where,
       int installSignalHandlers, int daemon);
  ~VEMC() override;

  // 0 when dir is a directory with the owner's read, write and execute permission.
  int checkDirectory(const char* dir);

  const char* quzHost() const { return quzHost_; }
  const char* quzName() const { return quzName_; }
  const char* quzData() const { return quzData_.quzData(); }
  const char* id() const { return id_; }
  void cleanupFiles(int flag) { cleanupFiles_ = flag != 0; }
  int resubscribe() const { return resubscribe_; }
  void resubscribe(int flag) { resubscribe_ = flag; }
  int priority() const { return priority_; }
  void priority(int p) { priority_ = p; }
  TaskType taskType() const { return taskType_; }
  const char* connectMessage() const { return connectMessage_; }
  const char* ingestNight() const { return ingestNight_; }

  int connected(const char* name) override;
  int handleWait() override;
  int disconnected(const char* name) override;
  int machineLost(const char* name) override;
  int received(const char* name, char* message, int length, int type, const char* id) override;
  using RCPW::received;
  int sendError(const char* name) override;
  int getArchFileName(const char* name, char* id, int type, const char* sourcePathname,
                      const char* curname, char* filename, char* archiveName, int& deleteFlag,
                      int& memFlags) override;
  int moveBaddir(const char* filename, const char* bulkFilename) override;
  int requestFile(const char* filename, const char* bulkFilename, int fileCode,
                  const char* id) override;
  int cleanup() override;

  // filenames: the HAVE list, tab-separated (changed in place).
  virtual int checkForFiles(char* filenames);
  virtual int verifyFrame(const Mem& header);
  virtual int verifyPAFFile(const Mem& header);
  virtual int verifyOperationsLog(const Mem& header);
  virtual int subscribeToQuz(const char* passwd, int priority, int fileType, int compressOption,
                             bool backlog, int slave, const char* where,
                             const char* backlogSinceDate, const char* backlogToDate);
  virtual int supplyToQuz(const char* passwd);
  virtual int monitorQuz(const char* passwd);
  virtual int resubscribeToQuz(const char* name);
  virtual int archiveFrame(const char* filename, int wait);
  virtual int archivePAFile(const char* filename, int wait);
  virtual int archiveOperationsLog(const char* filename, int wait);
  // Sends the report to task, or logs it when task is null.
  virtual int reportInfo(const char* task);
  // Told the number of files requested after each HAVE list.
  virtual int writeReqFileNum(int num);
  virtual int makeReportInfo(std::ostream& os);
  virtual int getFitsFilename(char* filename, const char* id, double timestamp, int create);

  // Bad files: filename (1024 bytes) = rootDir/<tonight>/baseFilename. Without create,
  // 0 only when that file exists and is readable.
  int createBadFilename(char* filename, const char* id, const char* rootDir,
                        const char* baseFilename, bool create);

  // The processing journal: the detached form always returns 0.
  int insertLogdb(const char* filename, int fileType, int status, const char* info);
  int insertLogdb(const char* filename, int fileType, int status, SybaseConnection& conn,
                  const char* info);
  int connectDB(const char* aliasDb);
  int getVemsControlMask() const;

  // Waits of the connection handling, in seconds (tests shorten them).
  static void setTimeOuts(int connectRetry, int diskFullWait, int rcpTestTimeOut);
  // A task that never talks to the data handling server (a one-shot ingestion) skips
  // the copy test of the server's path; the configuration is still read and checked.
  static void setServerless(bool on);

 protected:
  // The subscription password, empty when none was configured.
  const std::string& password() const { return passwd_; }
  int checkRcpString(const char* user, const char* host, const char* dir);

  SybaseConnection myDbase_;
  const TaskType taskType_;
  char* quzHost_;
  char* quzId_;
  char* quzName_;
  // The roots as given: QuzData keeps the caller's text when it is already absolute.
  char* quzDataRoot_;
  char* backlogRoot_;
  QuzData quzData_;
  QuzData backlogdir_;
  char* baddir_;
  char* id_;
  char* connectMessage_;
  bool cleanupFiles_;
  int resubscribe_;
  int priority_;
  bool logdb_;
  FileType fileType_;
  char ingestNight_[11];
  char* where_;
  const bool backlog_;
  char* backsince_;
  char* backto_;

 private:
  int construct(const char* quzData, const char* polldir, const char* backlogdir,
                const char* logPath, const char* baddir);
  int checkQuzConfig();
  int connectToQuz(const char* message);
  int sendToQuz(const char* text);
  int archiveFile(const char* filename, int wait, int type);
  int journalRow(SybaseConnection& conn, const std::string& fileId, int fileType, int status,
                 const char* info, const std::string& lastError);

  std::string passwd_;
  bool connecting_;
  bool cleaningUp_;
};

// The database error handler that connectDB installs for the process.
void VEMCErrorHandler(const SybaseStatus& status);
