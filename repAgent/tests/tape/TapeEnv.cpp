#include "TapeEnv.h"

#include <boost/program_options.hpp>
#include <filesystem>
#include <fstream>

#include "ZelProperties.h"

namespace testsupport {

const char* const CLIENT_ID = "TESTCLIENT";
const char* const TAPE_VOLUME = "TAPE01";

namespace fs = std::filesystem;

namespace {
// googletest takes ownership of the registered environment and deletes it, so this is only a
// borrowed pointer.
TapeEnv* theEnv = nullptr;
// Registered at load time: gtest_main owns main().
const bool registered = [] {
  theEnv = new TapeEnv;
  ::testing::AddGlobalTestEnvironment(theEnv);
  return true;
}();
}  // namespace

TapeEnv& TapeEnv::get() { return *theEnv; }

void TapeEnv::SetUp() {
  (void)registered;
  dir_ = std::make_unique<testsupport::TempDir>("tape-tasks");
  base_ = dir_->file("tape");
  fs::create_directories(dir_->file("reports"));
  db_ = std::make_unique<testsupport::DbServer>();
  kesmo_ = std::make_unique<KesmoServerProcess>();
  testsupport::IniSections ini = testsupport::agentIni(
      *db_, kesmo_->address(), dir_->file("target"), dir_->file("reports"), "0");
  ini.push_back({"morwick",
                 {{"SystemID", "SIM"},
                  {"BaseDirectory", base_},
                  {"Context", "TESTCTX"},
                  {"SAVolID", TAPE_VOLUME},
                  {"SimulMorwick", "0"}}});
  // The Tasks section already comes from agentIni, so the short poll times are added to it and not
  // pushed as a second section.
  for (auto& section : ini) {
    if (section.first != "Tasks") continue;
    section.second.push_back({"TLIngStatPollTime", "0.1"});
    section.second.push_back({"TLFileAvailCheckPollTime", "0.1"});
  }
  const std::string path = dir_->file("agent.ini");
  testsupport::writeIni(path, ini);
  agent_ = std::make_unique<RepAgent>(RepAgent::REP_AGENT_PA_SA);
  agent_->options().insert(
      std::make_pair(RepAgent::OPT_CFG_FILE, boost::program_options::variable_value(path, false)));
  agent_->initialize();
  agent_->setExceptionDelay(0.1f);
  reset();
}

void TapeEnv::TearDown() {
  // The agent goes first, while the servers it was configured with still exist; the directory
  // holding its INI file goes last.
  agent_.reset();
  kesmo_.reset();
  db_.reset();
  dir_.reset();
}

void TapeEnv::reset() {
  db_->query(std::string("delete from ") + testsupport::QUEUE_TABLE);
  db_->query(std::string("delete from ") + testsupport::FILES_TABLE);
  MorwickArchReqsMap& pending = agent_->yelmArchReqMap();
  // The keys are copied out first, so entries are not removed from the map while it is being
  // walked.
  std::vector<std::string> keys;
  pending.getKeys(keys);
  for (const std::string& key : keys) pending.removeEntry(key);
  // On the call from SetUp the directory does not exist yet; remove_all accepts that.
  fs::remove_all(base_);
  for (const std::string& dir : {usr(), requestDir(), base_ + "/out", vault()})
    fs::create_directories(dir);
  kesmo_->clear();
}

void TapeEnv::overrideSettings(const testsupport::IniSections& sections) {
  const std::string path = dir_->file("override" + std::to_string(++overrides_) + ".ini");
  testsupport::writeIni(path, sections);
  ZelProperties::instance()->load(path);
  Morwick morwick;
  agent_->initMorwick(morwick);
}

RepReqMsg* message(const std::string& fileId, int version, const std::string& diskId,
                   ReplicationRequest::RequestStatus status) {
  ReplicationRequest request(fileId);
  request.fileVersion(version);
  request.diskId(diskId);
  request.statusId(status);
  return new RepReqMsg(request);
}

void enqueue(MsgQueue& queue, RepReqMsg* msg) { queue.enqueue_tail(msg); }

std::vector<std::string> kestFileRows(testsupport::DbServer& db, const std::string& fileId) {
  std::vector<std::string> rows =
      db.query(std::string("select file_id, file_version, disk_id from ") +
               testsupport::FILES_TABLE + " where file_id = '" + fileId + "' order by disk_id");
  // Columns arrive separated by tabs: A, 2 and KEST01 become "A|2|KEST01".
  for (std::string& row : rows) {
    for (char& c : row) {
      if (c == '\t') c = '|';
    }
  }
  return rows;
}

void insertKestFile(testsupport::DbServer& db, const std::string& fileId, int version,
                    const std::string& diskId) {
  db.query(std::string("insert into ") + testsupport::FILES_TABLE +
           " (file_id, file_name, file_version, disk_id, file_size, file_status) values ('" +
           fileId + "', '" + fileId + ".fits', " + std::to_string(version) + ", '" + diskId +
           "', 42, '000000')");
}

void placeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  writeFile(path, content);
}

bool exists(const std::string& path) {
  // With the error_code overload a failed lookup gives false and does not throw, so polling loops
  // can call it.
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace testsupport
