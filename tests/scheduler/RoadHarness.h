// The processes of the scheduler's whole road on loopback: the stand-in database
// server with the schema, the archive-server stand-in, the local-copy replication
// agent whose target directory is the scheduler's staging directory, the scheduler,
// and the Condor stand-in that runs the stand-in processing and join commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "KesmoServerProcess.h"
#include "TempDir.h"

namespace testsupport {

struct RoadOptions {
  int pollSeconds = 1;    // the scheduler's two polls and the agent's queue poll
  int copyThreads = 2;    // the agent's local-copy tasks
  int numExtensions = 2;  // jobs per block, and markers per join block
  int frameRequestThreads = 1;
  std::string schedulerLogPriorities = "~DEBUG|INFO|WARNING|ERROR|CRITICAL";
};

class RoadHarness {
 public:
  static const char* const QUEUE;
  static const char* const DISK;

  explicit RoadHarness(const RoadOptions& options = RoadOptions());
  ~RoadHarness();
  RoadHarness(const RoadHarness&) = delete;
  RoadHarness& operator=(const RoadHarness&) = delete;

  // root/name: submission, processing, scheduled, staging, failure, condor, raw.
  std::string dir(const std::string& name) const { return root_.file(name); }
  std::vector<std::string> entries(const std::string& name) const;

  // A frame held by the archive under fileId (as fileId.fits, or fileId.fits.Z
  // compressed with compress(1)).
  void archiveFrame(const std::string& fileId, const std::string& content, bool compressed);
  // A frame already on disk, relative to raw/.
  void diskFrame(const std::string& relative, const std::string& content);
  // An association block handed over as a front end would: complete, under its name.
  void dropBlock(const std::string& name, const std::string& text);

  void start();
  // SIGTERM to the scheduler and the agent; both are waited for.
  void stop();

  testsupport::DbServer& db() { return *db_; }
  KesmoServerProcess& kesmo() { return *kesmo_; }
  std::string schedulerLog() const;
  std::string agentLog() const;
  std::string condorLog() const;
  // The queue as "file_id status_id", by file id.
  std::vector<std::string> queueRows();

 private:
  void writeSchedulerConfig() const;
  void writeAgentConfig() const;

  RoadOptions options_;
  testsupport::TempDir root_{"schedroad"};
  std::unique_ptr<testsupport::DbServer> db_;
  std::unique_ptr<KesmoServerProcess> kesmo_;
  std::unique_ptr<testsupport::ChildProcess> agent_;
  std::unique_ptr<testsupport::ChildProcess> scheduler_;
};

}  // namespace testsupport
