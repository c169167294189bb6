// The data handling server: takes files from suppliers, gives each its archive name
// under its night, seals it and forwards it to every subscriber and slave server that
// wants it; late subscribers get the list of what they missed and fetch it by name.
// Every program-specific step is an override of VEMC's operations.
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "VEMC.h"

class FitsIO;
class QuzClient;

// The registered clients, in QuzClient order; the records belong to the server.
typedef std::vector<QuzClient*> QuzClientList;

class QUZ : public VEMC {
 public:
  static constexpr double FIRST_MJD = 48347.0;
  // 10000-01-01: archive names and nights have four-digit years.
  static constexpr double END_MJD = 2973484.0;

  QUZ(const char* name, const char* id, const char* quzHost, const char* quzId, const char* quzData,
      const char* polldir, int verbose, int priority, const char* logpath, const char* checkCommand,
      const char* baddir, bool logdb, const char* logname, bool backlog,
      const char* backlogSinceDate, const char* backlogToDate, FileType fileType);
  ~QUZ() override;

  int handleFilesystems() override;
  int disconnected(const char* name) override;
  int received(const char* name, char* message, int length, int type, const char* id) override;
  int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
               const char* msgName, const char* origName) override;
  int sendError(const char* name) override;
  int getArchFileName(const char* name, char* id, int type, const char* sourcePathname,
                      const char* curname, char* filename, char* archiveName, int& deleteFlag,
                      int& memFlags) override;
  int trySend(const char* host, const char* name, const Mem& message, int wait, int type,
              const char* id, int ctrlflag) override;
  int requestFile(const char* filename, const char* bulkFilename, int fileCode,
                  const char* id) override;
  int updateStatistics(long nbytes, const char* toFrom, const char* taskName) override;
  int cleanup() override;
  int makeReportInfo(std::ostream& os) override;
  // Moves src to dest and leaves a symbolic link to dest at src.
  int replaceDataFileWithLink(const char* src, const char* dest);

  // The protocol.
  int subscribe(const char* name, const char* passwd, int clientType, int priority, int fileType,
                int compressOption, bool backlog, const char* where, const char* backlogSinceDate,
                const char* backlogToDate);
  int unsubscribe(const char* name);
  int sendResubscribe(const char* name);
  int handleInfo(const char* name, const char* task, const char* msg);
  int sendInfo(const char* name);
  int updateMonitors();
  // Sends text to every client of that type (monitors: also to the upstream server).
  int forward(const char* msg, int clientType);
  int find(const char* name) const;

  // Frame intake.
  int runCheckCommand(const char* filename);
  int verifyFitsFileUniqueness(char* filename, const char* id, double mjdValue,
                               const char* currentChipId);
  int getNoFitsUniqueFileName(const char* name, char* id, int type, const char* sourcePathname,
                              const char* curname, char* filename);
  int addKeyword(FitsIO* fitsio, const char* keyword, const char* value, const char* comment,
                 bool update, std::string& valueRead);
  int computeChecksum(const char* sourcePathname, FitsIO* fitsio, bool writeKey);
  static int getPAFKey(const char* filename, const char* key, std::string& val);
  static int getPAFKeyString(const char* filename, const char* key, std::string& val);

  // Forwarding and the backlog.
  int forward(const Mem& message, int fileType, double timestamp, const char* id);
  int forwardSequentially(const Mem& message, int fileType, double timestamp, const char* id);
  int forwardConcurrently(const Mem& message, int fileType, double timestamp, const char* id);
  static void* forwardToOneClient(void* data);
  int sendFileNames(const char* name, char** suffixes, const char* backlogSinceDate,
                    const char* backlogToDate);
  int replayBacklog();
  int handleRequest(const char* name, char* filenames);

  const QuzClientList& clients() const { return clients_; }
  const std::string& clientsFile() const { return clientsFile_; }
  int loadClients();
  int saveClients();

 private:
  int receivedCommand(const char* name, const char* command, char* fields,
                      const std::string& whole);
  int parseSubscribe(const char* name, char* fields);
  int serveRequest(const char* name, char* filenames);
  bool isSupplier(const char* name);
  bool wants(const QuzClient& client, const Mem& message, int fileType, bool tfits) const;
  int sendTo(const char* name, const Mem& message, int fileType, const char* id);
  int sendText(const char* name, const char* text);
  int privateInode(const char* sourcePathname);
  int nameFromMjd(const char* id, double mjd, char* filename, char* archiveName);
  int nameRawFrame(char* id, const char* sourcePathname, const char* curname, char* filename,
                   char* archiveName, FitsIO*& fits, double mjd);
  int sealFrame(FitsIO* fits, const char* filename, const char* curname);
  std::string chipId(FitsIO* fits, const char** keyword) const;
  bool inDataRoot(const char* path) const;
  void insertClient(QuzClient* client);
  int removeClient(const char* name);

  QuzClientList clients_;
  int child_;
  char* idText_;
  char* checkCommand_;
  std::string clientsFile_;
  std::string subscriberPasswd_;
  int badCount_;
  // The sender's name of the file in intake: a refused duplicate is journalled
  // under it, never under the archived original's name.
  std::string deliveredName_;
  // Guards clients_, the send-error flag and the transport's state while forwarding
  // threads run.
  std::recursive_mutex lock_;
  bool inSendError_;
  // Set while forwarding threads run: their dropped clients wait for the joins.
  bool threadsRunning_;
  std::vector<std::string> droppedInThreads_;
};
