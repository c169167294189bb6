/*
 * Holds what the tasks of one agent process share: the configuration, the database connection, the
 * set-up of archive and tape clients, and the fetch of a file with its move into place. initialize
 * must run first, since it loads the configuration that the other set-up methods read, and it
 * creates the connection last, after logging works. Configuration reads go through configMutex_,
 * while the index counter and the one-time clean-up have mutexes of their own. Missing settings
 * are mostly logged or replaced by a default; an unusable log set-up, a readable password file or
 * an absent KEST section throws.
 */
#include "RepAgent.h"

#include <ace/Guard_T.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "FileIO.h"
#include "RepReqMsg.h"
#include "TolmarEx.h"
#include "UncompressListener.h"
#include "ZelLog.h"
#include "ZelLogConfig.h"
#include "ZelProperties.h"
#include "kesmo.h"

// The starting value of exceptionDelay_.
const int RepAgent::EXCEPTION_DELAY = 10;
const int RepAgent::MAIN_THREAD_WAIT = 150000000;
// In MB, compared with the free space of the staging area before a fetch.
const float RepAgent::MIN_STG_SPACE = 1024.0f;
// Large enough that a statement costs the server little more than its own work, small
// enough that a transaction holds other writers back for milliseconds only.
const size_t RepAgent::STATEMENT_BATCH = 64;

// These names also serve as directory names: REP_AGENT_MU_FC with a leading dot is the fetch
// directory of the local copy task. After a change the old directory would no longer be cleaned.
const std::string RepAgent::REP_AGENT_PA_SA = "REP_AGENT_PA_SA";
const std::string RepAgent::REP_AGENT_SA_PA = "REP_AGENT_SA_PA";
const std::string RepAgent::REP_AGENT_MU_FC = "REP_AGENT_MU_FC";
const std::string RepAgent::REP_AGENT_MU_PA = "REP_AGENT_MU_PA";

// Passed to GenTask as task names. Kest2TlIngTask also builds its fetch directory from its own
// name, so renaming that one moves the directory.
const std::string RepAgent::REP_Q_MON_TASK = "RepQMonTask";
const std::string RepAgent::KEST_2_LOCAL_COPY_TASK = "Kest2LocalCopyTask";
const std::string RepAgent::KEST_2_KEST_CLONE_TASK = "Kest2KestCloneTask";
const std::string RepAgent::KEST_2_TL_ING_TASK = "Kest2TlIngTask";
const std::string RepAgent::TL_ING_STATUS_TASK = "TlIngStatusTask";
const std::string RepAgent::TL_REQ_TASK = "TlReqTask";
const std::string RepAgent::TL_FILE_AVAIL_CHK_TASK = "TlFileAvailChkTask";
const std::string RepAgent::KEST_RESTORE_TASK = "KestRestoreTask";
const std::string RepAgent::REP_GEN_TASK = "RepGenTask";

const std::string RepAgent::OPT_CFG_FILE = "cfg";
const std::string RepAgent::OPT_HELP = "help";
const std::string RepAgent::OPT_VERSION = "version";

// Section and key names must match the configuration file. They are strings built during static
// initialisation, so a global object in another source file must not use them in its constructor.
const std::string RepAgent::CFG_GEN_SECTION = "General";
const std::string RepAgent::CFG_GEN_CLI_ID = "ClientID";
const std::string RepAgent::CFG_LOG_SECTION = "Logging";
const std::string RepAgent::CFG_LOG_FILE = "File";
const std::string RepAgent::CFG_LOG_CTRL = "Control";
const std::string RepAgent::CFG_LOG_PRIORITY = "Priority";
const std::string RepAgent::CFG_REPORT_SECTION = "Reporting";
const std::string RepAgent::CFG_REPORT_DIR = "Directory";
const std::string RepAgent::CFG_REPORT_TIME = "Time";
const std::string RepAgent::CFG_REPORT_RECIPIENTS = "Recipients";
const std::string RepAgent::CFG_DB_SECTION = "Database";
const std::string RepAgent::CFG_DB_SRV = "Server";
const std::string RepAgent::CFG_DB_USER = "User";
const std::string RepAgent::CFG_DB_PSWD = "Password";
const std::string RepAgent::CFG_DB_NAME = "DB";
const std::string RepAgent::CFG_REP_Q_TABLE = "RepQTable";
const std::string RepAgent::CFG_KEST_FILES_TABLE = "KestFilesTable";
const std::string RepAgent::CFG_KEST_SECTION = "KEST";
const std::string RepAgent::CFG_KEST_SRC_SRV_LIST = "SrcServerList";
const std::string RepAgent::CFG_KEST_DST_SRV_LIST = "DstServerList";
const std::string RepAgent::CFG_MORWICK_SECTION = "morwick";
const std::string RepAgent::CFG_MORWICK_SYS_ID = "SystemID";
const std::string RepAgent::CFG_MORWICK_BASE_DIR = "BaseDirectory";
const std::string RepAgent::CFG_MORWICK_CONTEXT = "Context";
const std::string RepAgent::CFG_MORWICK_SA_VOL_ID = "SAVolID";
const std::string RepAgent::CFG_MORWICK_SIMUL = "SimulMorwick";
const std::string RepAgent::CFG_TASKS_SECTION = "Tasks";
const std::string RepAgent::CFG_TASKS_REP_Q_POLL_TIME = "RepQMonPollTime";
const std::string RepAgent::CFG_TASKS_NO_KEST_2_TL_TASKS = "NoOfKESTToTLTasks";
const std::string RepAgent::CFG_TASKS_TL_ING_STAT_POLL_TIME = "TLIngStatPollTime";
const std::string RepAgent::CFG_TASKS_NO_KEST_2_LOCAL_TASKS = "NoOfKESTToLocalTasks";
const std::string RepAgent::CFG_TASKS_KEST_2_LOCAL_TARGET = "KESTToLocalTargetDir";
const std::string RepAgent::CFG_TASKS_KEST_2_LOCAL_UNIQUE_NAME = "KESTToLocalUniqueName";
const std::string RepAgent::CFG_TASKS_NO_KEST_RESTORE_TASKS = "NoOfKestRestoreTasks";
const std::string RepAgent::CFG_TASKS_TL_FILE_AVAIL_CHK_POLL_TIME = "TLFileAvailCheckPollTime";

namespace {

// Stands in for a missing client or system id so that start-up can go on; it then appears wherever
// the id is used, for example in the delivery path of KestRestoreTask.
const char* const UNDEFINED = "UNDEFINED";

// The decompression hook of every copying client; it holds no state and lives as
// long as the process.
UncompressListener& uncompressListener() {
  static UncompressListener listener;
  return listener;
}

}  // namespace

RepAgent::RepAgent(const std::string& agentId)
    : appName_(agentId),
      props_(ZelProperties::instance()),
      dbCon_(nullptr),
      simulMorwick_(0),
      index_(0),
      indexMutex_(USYNC_THREAD),
      kestMutex_(USYNC_THREAD),
      cleanedUpKestStg_(false),
      exceptionDelay_(static_cast<float>(EXCEPTION_DELAY)) {}

RepAgent::~RepAgent() {
  // The agent owns the connection, so tasks must have finished with it by now. The properties
  // object is a shared instance and is not deleted.
  delete dbCon_;
  dbCon_ = nullptr;
}

RepAgent& RepAgent::initialize() {
  std::string cfgFile;
  // Without the option the path stays empty; the access check then finds no such file and returns,
  // and the load is given the empty path.
  if (options_.count(OPT_CFG_FILE) > 0) cfgFile = options_[OPT_CFG_FILE].as<std::string>();
  ZEL_LOG_INFO("Loading configuration file: %s", cfgFile.c_str());
  // Checked before loading, so the password is not read from a file that others can read.
  checkConfigFileAccess(cfgFile);
  props_->load(cfgFile);

  if (getSetting(CFG_GEN_SECTION, CFG_GEN_CLI_ID, clientId_) != 0) {
    const std::string text =
        "Error accessing " + CFG_GEN_SECTION + ":" + CFG_GEN_CLI_ID + " in configuration file";
    ZEL_LOG_ERROR("%s", text.c_str());
    // A missing client id does not stop the agent.
    clientId_ = UNDEFINED;
  }
  // Needs the loaded properties, and comes before the connection so that its messages follow the
  // configured logging.
  configureLogging();
  createDbCon();
  return *this;
}

void RepAgent::checkConfigFileAccess(const std::string& cfgFile) const {
  struct stat st;
  if (::stat(cfgFile.c_str(), &st) != 0) return;  // the load reports a missing file
  // One read bit for group or others is enough to refuse: mode 0640 leaves 0040 and throws, 0600
  // leaves 0 and passes. Write and execute bits are not looked at.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
  const std::string text = "RepAgent::initialize(): Configuration file " + cfgFile +
                           " holds the database password and is readable by group or others. "
                           "Make it readable by its owner only (chmod go-rwx " +
                           cfgFile + ")";
  ZEL_LOG_ERROR("%s", text.c_str());
  throw TolmarEx(text);
}

void RepAgent::configureLogging() {
  ZEL_LOG_INFO("Initialize logging properties");
  std::string file;
  std::string control;
  std::string priority;
  getSetting(CFG_LOG_SECTION, CFG_LOG_FILE, file);
  getSetting(CFG_LOG_SECTION, CFG_LOG_CTRL, control);
  getSetting(CFG_LOG_SECTION, CFG_LOG_PRIORITY, priority);

  ZelLogConfig config;
  config.setCtrlFlags(control);
  config.setInterval(300);
  config.setMaxFileSize(100000);
  config.setProgramName(appName_);
  config.setMaxNumFiles(90);
  config.setPriority(priority);
  config.setFileName(file);
  // A logging failure ends the start-up, unlike a missing client id.
  if (config.configure() == -1) {
    const std::string text =
        "RepAgent::initialize(): Error configuring logging properties. File: " + file +
        ". Control Flags: " + control + ". Priority: " + priority;
    ZEL_LOG_ERROR("%s", text.c_str());
    throw TolmarEx(text);
  }
}

void RepAgent::createDbCon() {
  ZEL_LOG_INFO("Initialize DB connection(s)");
  std::string server;
  std::string user;
  std::string password;
  std::string queueTable;
  std::string filesTable;
  getSetting(CFG_DB_SECTION, CFG_DB_SRV, server);
  getSetting(CFG_DB_SECTION, CFG_DB_USER, user);
  getSetting(CFG_DB_SECTION, CFG_DB_PSWD, password);
  getSetting(CFG_DB_SECTION, CFG_REP_Q_TABLE, queueTable);
  getSetting(CFG_DB_SECTION, CFG_KEST_FILES_TABLE, filesTable);
  // The password is left out of this message on purpose and must stay out.
  ZEL_LOG_INFO(
      "Setting up DB connection. DB Server: %s, DB User: %s, Replication Queue Table: %s, KEST "
      "Files Table: %s",
      server.c_str(), user.c_str(), queueTable.c_str(), filesTable.c_str());
  // A repeated initialize replaces the connection, so nothing may still be using the previous one.
  // On the first call the pointer is null and the delete does nothing.
  delete dbCon_;
  dbCon_ = new DbCon(server, user, password, filesTable, queueTable);
}

RepAgent& RepAgent::initMorwick(Morwick& morwick) {
  // Doubles as error flag and text. Each failed lookup overwrites it, so with several missing
  // settings only the last one is named in the log.
  std::string label;
  std::string clientId;
  if (getSetting(CFG_GEN_SECTION, CFG_GEN_CLI_ID, clientId) != 0) {
    clientId = UNDEFINED;
    label = "General section";
  }
  std::string systemId;
  if (getSetting(CFG_MORWICK_SECTION, CFG_MORWICK_SYS_ID, systemId) != 0) {
    systemId = UNDEFINED;
    label = CFG_MORWICK_SECTION + "." + CFG_MORWICK_SYS_ID;
  }
  std::string baseDir;
  if (getSetting(CFG_MORWICK_SECTION, CFG_MORWICK_BASE_DIR, baseDir) != 0) {
    label = CFG_MORWICK_SECTION + "." + CFG_MORWICK_BASE_DIR;
  } else {
    // Runs only when a base directory was found, though possibly with UNDEFINED as client or
    // system id. Otherwise the object keeps the state the caller passed in.
    morwick.setPars(clientId, systemId, baseDir);
  }
  std::string simul;
  if (getSetting(CFG_MORWICK_SECTION, CFG_MORWICK_SIMUL, simul) != 0) {
    label = CFG_MORWICK_SECTION + "." + CFG_MORWICK_SIMUL;
  } else {
    // Stored in the agent, not in the given object, so it applies to every task that asks
    // simulMorwick(). Text that is not a number counts as 0, which turns the simulation off.
    simulMorwick_ = parseInt(simul);
  }
  if (!label.empty()) {
    // Logged without an exception: the caller gets the same return value as on success.
    const std::string text = "Error accessing " + label + " in configuration file";
    ZEL_LOG_ERROR("%s", text.c_str());
  }
  return *this;
}

RepAgent& RepAgent::initKestClient(const std::string& key, KesmoClient& client, bool uncompress) {
  std::string serverList;
  {
    // The lookup by key alone relies on the section opened just before it. Both steps share one
    // lock, or another thread could open a different section in between.
    std::lock_guard<std::mutex> lock(configMutex_);
    if (props_->open_section(CFG_KEST_SECTION) != 0) {
      const std::string text =
          "RepAgent::initKestClient(): KEST section not properly defined in configuration";
      ZEL_LOG_ERROR("%s", text.c_str());
      throw TolmarEx(text);
    }
    // A missing key is not reported; the list then stays empty.
    props_->get(key, serverList);
  }
  ZEL_LOG_DEBUG("Initializing KEST Client with server list: %s/Client ID: %s", serverList.c_str(),
                appName_.c_str());
  client.setServerList(appName_, serverList);
  // The client receives a pointer to the one shared listener and must not delete it. As every
  // decompressing client uses it from its own threads, it has to remain without state.
  if (uncompress) client.addListener(&uncompressListener());
  return *this;
}

KesmoStatus RepAgent::retrieveFromKest(RepReqMsg& msg, KesmoClient& client,
                                       const std::string& stgDir, const std::string& stgFile,
                                       const std::string& tmpDir, std::string& finalTargetFile) {
  ReplicationRequest& request = msg.repReq();
  ZEL_LOG_INFO("RepAgent::retrieveFromKest(): Requesting file from KEST. Replication Request: %s",
               request.genKey("/").c_str());
  // With stgDir /data/in, tmpDir .tmp and stgFile f1 the client writes /data/in/.tmp/f1, and the
  // rename below makes it /data/in/f1. An empty tmpDir means a direct write to the final place.
  const std::string dirName = tmpDir.empty() ? stgDir : stgDir + "/" + tmpDir;
  std::error_code ec;
  // The error code keeps both calls from throwing on a file system error.
  if (!std::filesystem::exists(dirName, ec)) std::filesystem::create_directories(dirName, ec);

  const std::string targetName = stgFile.empty() ? dirName : dirName + "/" + stgFile;
  ZEL_LOG_DEBUG("Requested target name: %s", targetName.c_str());
  KesmoStatus status = client.retrieve(appName_, request.fileId(), request.fileVersion(),
                                       request.diskId(), 300, targetName);
  ZEL_LOG_INFO(
      "RepAgent::retrieveFromKest(): Result of requesting file from KEST: Status: %s. Message: %s. "
      "Output "
      "filename: %s",
      status.statusString().c_str(), status.message().c_str(), status.outFile().c_str());
  // finalTargetFile is left untouched on each failure path, so callers may preset it.
  if (status.status() != kesmoSTAT_SUCCESS) return status;

  if (tmpDir.empty()) {
    finalTargetFile = status.outFile();
    return status;
  }
  // Built from the name the client reports, not from stgFile, which may be empty. Only the last
  // path component is kept: /data/in/.tmp/f1 gives f1.
  const std::string finalName =
      stgDir + "/" + std::filesystem::path(status.outFile()).filename().string();
  ZEL_LOG_DEBUG("Renaming staging file: %s to target filename: %s", status.outFile().c_str(),
                finalName.c_str());
  // The empty test comes first so that rename is not tried without a source. On POSIX systems the
  // rename replaces an existing file of that name in one step, but works only within one file
  // system, which is why the fetch directory lies below stgDir.
  if (status.outFile().empty() || std::rename(status.outFile().c_str(), finalName.c_str()) != 0) {
    // The file never reached the target directory: its consumer would wait for it.
    const std::string reason =
        status.outFile().empty() ? "no file was stored" : std::strerror(errno);
    const std::string text = std::string(kesmoLOG_LOCAL_IO) + ": could not move " +
                             status.outFile() + " to " + finalName + ": " + reason;
    ZEL_LOG_ERROR("RepAgent::retrieveFromKest(): %s", text.c_str());
    // Turns the client's success into a local failure, so callers need to test only the status.
    status.markFailed(kesmoSTAT_ERR_LOCAL_IO, text);
    return status;
  }
  finalTargetFile = finalName;
  return status;
}

void RepAgent::cleanUpKestStg(const std::string& stagingArea, const std::string& tmpDir) {
  // The lock is held for the whole clean-up: a second caller waits until the directory is ready
  // instead of fetching into it while files are being deleted.
  ACE_Guard<ACE_Mutex> lock(kestMutex_);
  // Once per agent, whatever the arguments: a later call with another directory does nothing.
  if (cleanedUpKestStg_) return;
  FileIO dir("", true, true);
  dir.addPath(stagingArea).addPath(tmpDir);
  if (dir.exists()) {
    FileIO pattern(dir.getCompleteName(), true, true);
    pattern.addPath("*");
    std::vector<std::string> entries;
    pattern.match(entries, 1000000);
    for (const std::string& entry : entries) {
      // An empty entry names no file and must not reach the recursive-capable remove.
      if (entry.empty()) continue;
      FileIO file(entry, true, true);
      file.remove(true);
    }
  }
  // Runs even when nothing was there to clean, so the fetch directory exists for the first
  // request.
  dir.checkCreateDir();
  // Set last, so a clean-up that ends in an exception is tried again by the next caller.
  cleanedUpKestStg_ = true;
}

uint32_t RepAgent::getNewIndex() {
  ACE_Guard<ACE_Mutex> lock(indexMutex_);
  ++index_;
  // The largest value is never returned: the index after 4294967294 is 0. The first call gives 1,
  // and numbers repeat after a wrap, so an index is unique only within one cycle.
  if (index_ == UINT32_MAX) index_ = 0;
  return index_;
}

int RepAgent::getSetting(const std::string& section, const std::string& key, std::string& value) {
  std::lock_guard<std::mutex> lock(configMutex_);
  return props_->get(section, key, value);
}

bool RepAgent::hasSection(const std::string& section) {
  std::lock_guard<std::mutex> lock(configMutex_);
  // Opening the section changes what a lookup by key alone would read, hence the lock even for a
  // simple question.
  return props_->open_section(section) == 0;
}

// A missing key and a value of 0 give the same result; callers that must tell them apart need
// getSetting.
int RepAgent::getIntSetting(const std::string& section, const std::string& key) {
  std::string text;
  getSetting(section, key, text);
  return parseInt(text);
}

float RepAgent::getFloatSetting(const std::string& section, const std::string& key) {
  std::string text;
  getSetting(section, key, text);
  return parseFloat(text);
}

int RepAgent::parseInt(const std::string& text) {
  // Reads the leading number and ignores the rest: 12abc gives 12, while abc and an empty text
  // give 0.
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Same rule as parseInt, so 2.5s gives 2.5 and text without a number gives 0. The decimal sign
// follows the C locale in force.
float RepAgent::parseFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// Returns the end of a sentence that callers put after the name of the id, or an empty string when
// the id can be part of a path. An empty id also passes, so callers that need one test for it
// themselves.
std::string RepAgent::pathIdProblem(const std::string& id) {
  // Only the exact names of the current and parent directory are refused; a..b or .x is an
  // ordinary file name.
  if (id == "." || id == "..") return "is \"" + id + "\"";
  if (id.find('/') != std::string::npos) return "contains \"/\"";
  // C file functions stop at a NUL, so the path they used would be shorter than the id that was
  // checked.
  if (id.find('\0') != std::string::npos) return "contains a NUL character";
  for (const char c : id) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20. The
    // cast keeps them positive, so UTF-8 letters pass.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "contains a control character";
  }
  return std::string();
}
