#include "Files.h"
#include "RoadHarness.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

// Both configurations and queueRows() use this one name, so they all address the same table. The
// empty part between the dots leaves the table's owner to the server's default.
const char* const RoadHarness::QUEUE = "replication..replication_requests";
const char* const RoadHarness::DISK = "KEST01";

namespace {

typedef std::vector<std::pair<std::string, std::string>> Keys;

// Sections and keys keep the order given. Values are written as they are, without quoting, so a
// value must not contain a newline.
void writeIni(const std::string& path, const std::vector<std::pair<std::string, Keys>>& sections) {
  std::ostringstream out;
  for (const auto& section : sections) {
    out << "[" << section.first << "]\n";
    for (const auto& key : section.second) out << key.first << "=" << key.second << "\n";
  }
  // They hold the database password.
  testsupport::writeFileAtomically(path, out.str(), 0600);
}

// Replaces the input file by its ".Z" form, reads that and removes it, so neither file stays
// behind. The fixed file name means that calls sharing a workDir must not overlap.
std::string compressed(const std::string& workDir, const std::string& content) {
  const std::string plain = workDir + "/compress-input";
  testsupport::writeFileAtomically(plain, content);
  std::string ignored;
  // Without -f, compress leaves a file alone when compressing would not make it smaller, and a
  // short frame would then have no ".Z" to read.
  if (testsupport::runProgram({"/usr/bin/compress", "-f", plain}, "", &ignored) != 0) {
    throw std::runtime_error("compress failed");
  }
  const std::string bytes = testsupport::readFile(plain + ".Z");
  fs::remove(plain + ".Z");
  return bytes;
}

}  // namespace

RoadHarness::RoadHarness(const RoadOptions& options) : options_(options) {
  for (const char* name :
       {"submission", "processing", "scheduled", "staging", "failure", "condor", "raw"}) {
    fs::create_directories(dir(name));
  }
  testsupport::DbServer::Options dbOptions;
  dbOptions.serverNames = {"ROADSRV"};
  db_ = std::make_unique<testsupport::DbServer>(dbOptions);
  kesmo_ = std::make_unique<KesmoServerProcess>();
  // The scheduler passes its environment to the submit command and the jobs.
  ::setenv("CONDOR_STANDIN_LOG", dir("condor.log").c_str(), 1);
  ::unsetenv("CONDOR_STANDIN_EXIT");
  ::unsetenv("CONDOR_STANDIN_RUN");
}

// The agent and the scheduler end before the servers they talk to. The members then go in reverse
// order of declaration, so the directory tree outlasts both servers.
RoadHarness::~RoadHarness() {
  stop();
  ::unsetenv("CONDOR_STANDIN_LOG");
}

// A directory iterator gives no fixed order, so the names are sorted to be comparable with a
// literal list. Subdirectories and dot files are included, and a missing directory throws.
std::vector<std::string> RoadHarness::entries(const std::string& name) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir(name)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void RoadHarness::archiveFrame(const std::string& fileId, const std::string& content,
                               bool isCompressed) {
  if (isCompressed) {
    kesmo_->addFile(DISK, fileId, 1, fileId + ".fits.Z", compressed(root_.path(), content));
  } else {
    kesmo_->addFile(DISK, fileId, 1, fileId + ".fits", content);
  }
}

// The path must really be relative: joining an absolute one would replace raw/ altogether.
// "2009-03-02/DISK1.fits" creates the night directory first.
void RoadHarness::diskFrame(const std::string& relative, const std::string& content) {
  const fs::path path = fs::path(dir("raw")) / relative;
  fs::create_directories(path.parent_path());
  testsupport::writeFileAtomically(path.string(), content);
}

void RoadHarness::dropBlock(const std::string& name, const std::string& text) {
  // The scheduler takes only names with the block extension, so ".part" is never seen.
  const std::string partial = dir("submission") + "/." + name + ".part";
  {
    // The inner scope closes the stream, so the whole text is written out before the rename. The
    // rename stays within one directory and makes the block appear in a single step.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
  }
  fs::rename(partial, dir("submission") + "/" + name);
}

void RoadHarness::writeSchedulerConfig() const {
  const std::string condor = CONDOR_STANDIN_DIR;
  const std::string poll = std::to_string(options_.pollSeconds);
  writeIni(dir("tarvex.ini"),
           {{"Tarvex",
             {{"SubmissionDir", dir("submission")},
              {"ProcessingDir", dir("processing")},
              {"ScheduledDir", dir("scheduled")},
              {"StagingDir", dir("staging")},
              {"FailureDir", dir("failure")},
              {"LoggingControlFlags", "OSTREAM"},
              {"LogMessagePriorities", options_.schedulerLogPriorities},
              {"LogFileName", dir("tarvex.log")},
              {"DBServer", db_->serverName()},
              {"DBUser", db_->user()},
              {"DBPassword", db_->password()},
              {"DBTableName", QUEUE},
              {"CondorUser", "pipeline"},
              {"CondorBaseDir", dir("condor")},
              {"ProcessABCmd", condor + "/process_ab"},
              {"JoinABCmd", condor + "/join_ab"},
              {"CondorSubmitCmd", condor + "/condor_submit"},
              {"CondorSubmitDAGCmd", condor + "/condor_submit_dag"},
              {"SubmissionDirPollingInterval", poll},
              {"StagingDirPollingInterval", poll},
              {"DBProblemPausePeriod", "1"},
              {"NumFrameRequestTaskThreads", std::to_string(options_.frameRequestThreads)},
              {"NumFITSExtensions", std::to_string(options_.numExtensions)}}}});
}

void RoadHarness::writeAgentConfig() const {
  // This directory is made here and not in the constructor, as it serves the agent alone.
  fs::create_directories(dir("reports"));
  writeIni(dir("agent.ini"), {{"General", {{"ClientID", "ROAD"}}},
                              {"Logging",
                               {{"Control", "OSTREAM"},
                                {"File", dir("agent.log")},
                                {"Priority", "~DEBUG|INFO|WARNING|ERROR|CRITICAL"}}},
                              {"Reporting", {{"Directory", dir("reports")}, {"Time", "3600"}}},
                              {"Database",
                               {{"Server", db_->serverName()},
                                {"User", db_->user()},
                                {"Password", db_->password()},
                                {"RepQTable", QUEUE},
                                {"KestFilesTable", "kest..kest_files"}}},
                              {"KEST", {{"SrcServerList", kesmo_->address()}}},
                              {"Tasks",
                               {{"RepQMonPollTime", std::to_string(options_.pollSeconds)},
                                {"NoOfKESTToLocalTasks", std::to_string(options_.copyThreads)},
                                {"KESTToLocalTargetDir", dir("staging")},
                                {"KESTToLocalUniqueName", "0"}}}});
}

// Returns as soon as both processes are forked, without waiting for them to be ready; a program
// that cannot be executed shows only in its exit status. The ".out" files take the console output
// and are separate from the ".log" files that the log accessors read.
void RoadHarness::start() {
  writeSchedulerConfig();
  writeAgentConfig();
  testsupport::ChildProcess::Options agentOptions;
  agentOptions.outputPath = dir("agent.out");
  agent_ = std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{MU_TO_FC_AGENT_BIN, "--cfg", dir("agent.ini")}, agentOptions);
  testsupport::ChildProcess::Options schedulerOptions;
  schedulerOptions.outputPath = dir("tarvex.out");
  scheduler_ = std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{TARVEX_BIN, "-c", dir("tarvex.ini")}, schedulerOptions);
}

// Each process is waited for before the next is stopped. The pointers are null afterwards, so a
// second call, such as the destructor's after a test's own, does nothing. The log files remain
// readable.
void RoadHarness::stop() {
  if (scheduler_) scheduler_->stop();
  if (agent_) agent_->stop();
  scheduler_.reset();
  agent_.reset();
}

std::string RoadHarness::schedulerLog() const { return testsupport::readFile(dir("tarvex.log")); }
std::string RoadHarness::agentLog() const { return testsupport::readFile(dir("agent.log")); }
std::string RoadHarness::condorLog() const { return testsupport::readFile(dir("condor.log")); }

// Each row comes back as one text with a tab between the columns, such as "NEED1\t5"; the ordering
// keeps results comparable between calls.
std::vector<std::string> RoadHarness::queueRows() {
  return db_->query(std::string("select file_id, status_id from ") + QUEUE +
                    " order by file_id, status_id");
}

}  // namespace testsupport
