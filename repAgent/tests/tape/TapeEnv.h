// One stand-in database, one stand-in archive server, one tape-system base directory
// and one agent per test process, for the tests that drive the tape tasks' start-up
// and passes directly from the test thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "DbServer.h"
#include "KesmoServerProcess.h"
#include "MsgQueue.h"
#include "RepAgent.h"
#include "RepReqMsg.h"
#include "Files.h"
#include "TempDir.h"

namespace testsupport {

extern const char* const CLIENT_ID;    // General/ClientID
extern const char* const TAPE_VOLUME;  // morwick/SAVolID

class TapeEnv : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static TapeEnv& get();
  testsupport::DbServer& db() { return *db_; }
  KesmoServerProcess& kesmo() { return *kesmo_; }
  RepAgent& agent() { return *agent_; }
  const std::string& base() const { return base_; }
  std::string in() const { return base_ + "/in"; }
  std::string usr() const { return base_ + "/in/.usr"; }
  std::string requestDir() const { return base_ + "/request"; }
  std::string outDir() const { return base_ + "/out/" + CLIENT_ID; }
  std::string vault() const { return base_ + "/.vault"; }
  const std::string& root() const { return dir_->path(); }

  // Empties the queue and archive file tables, the shared map of archive requests
  // and the tape-system directory, and lifts every refusal of the archive server.
  void reset();
  // Loads a further INI file over the agent's (later files replace the values they
  // name) and has the agent read the morwick section again.
  void overrideSettings(const testsupport::IniSections& sections);

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
  std::unique_ptr<testsupport::DbServer> db_;
  std::unique_ptr<KesmoServerProcess> kesmo_;
  std::unique_ptr<RepAgent> agent_;
  std::string base_;
  int overrides_ = 0;
};

// A message for a queue row, not entered anywhere.
RepReqMsg* message(const std::string& fileId, int version, const std::string& diskId,
                   ReplicationRequest::RequestStatus status = ReplicationRequest::Pending);
void enqueue(MsgQueue& queue, RepReqMsg* msg);
// "file_id|file_version|disk_id" of the archive file table's rows of fileId, by disk.
std::vector<std::string> kestFileRows(testsupport::DbServer& db, const std::string& fileId);
void insertKestFile(testsupport::DbServer& db, const std::string& fileId, int version,
                    const std::string& diskId);
// Writes a file, creating its missing parent directories.
void placeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);

}  // namespace testsupport
