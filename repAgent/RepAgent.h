#pragma once

#include <ace/Mutex.h>

#include <boost/program_options.hpp>
#include <cstdint>
#include <mutex>
#include <string>

#include "DbCon.h"
#include "KesmoClient.h"
#include "KesmoStatus.h"
#include "Morwick.h"
#include "MorwickArchReqsMap.h"

class RepReqMsg;
class ZelProperties;

// The context of one replication agent process, shared by every task of its chain:
// the configuration (the agent INI file), logging, the database service, the map of
// outstanding tape archive requests, and the set-up of the archive-server and tape
// clients. The program makes one, stores the command line in options() and calls
// initialize() before it builds any task.
class RepAgent {
 public:
  static const int EXCEPTION_DELAY;
  static const int MAIN_THREAD_WAIT;
  static const float MIN_STG_SPACE;
  // Queue table statements that a task sends to the database together, in one round
  // trip and one transaction (the claims of a poll, the deletions of a report).
  static const size_t STATEMENT_BATCH;

  static const std::string REP_AGENT_PA_SA;
  static const std::string REP_AGENT_SA_PA;
  static const std::string REP_AGENT_MU_FC;
  static const std::string REP_AGENT_MU_PA;

  static const std::string REP_Q_MON_TASK;
  static const std::string KEST_2_LOCAL_COPY_TASK;
  static const std::string KEST_2_KEST_CLONE_TASK;
  static const std::string KEST_2_TL_ING_TASK;
  static const std::string TL_ING_STATUS_TASK;
  static const std::string TL_REQ_TASK;
  static const std::string TL_FILE_AVAIL_CHK_TASK;
  static const std::string KEST_RESTORE_TASK;
  static const std::string REP_GEN_TASK;

  static const std::string OPT_CFG_FILE;
  static const std::string OPT_HELP;
  static const std::string OPT_VERSION;

  static const std::string CFG_GEN_SECTION;
  static const std::string CFG_GEN_CLI_ID;
  static const std::string CFG_LOG_SECTION;
  static const std::string CFG_LOG_FILE;
  static const std::string CFG_LOG_CTRL;
  static const std::string CFG_LOG_PRIORITY;
  static const std::string CFG_REPORT_SECTION;
  static const std::string CFG_REPORT_DIR;
  static const std::string CFG_REPORT_TIME;
  static const std::string CFG_REPORT_RECIPIENTS;
  static const std::string CFG_DB_SECTION;
  static const std::string CFG_DB_SRV;
  static const std::string CFG_DB_USER;
  static const std::string CFG_DB_PSWD;
  static const std::string CFG_DB_NAME;
  static const std::string CFG_REP_Q_TABLE;
  static const std::string CFG_KEST_FILES_TABLE;
  static const std::string CFG_KEST_SECTION;
  static const std::string CFG_KEST_SRC_SRV_LIST;
  static const std::string CFG_KEST_DST_SRV_LIST;
  static const std::string CFG_MORWICK_SECTION;
  static const std::string CFG_MORWICK_SYS_ID;
  static const std::string CFG_MORWICK_BASE_DIR;
  static const std::string CFG_MORWICK_CONTEXT;
  static const std::string CFG_MORWICK_SA_VOL_ID;
  static const std::string CFG_MORWICK_SIMUL;
  static const std::string CFG_TASKS_SECTION;
  static const std::string CFG_TASKS_REP_Q_POLL_TIME;
  static const std::string CFG_TASKS_NO_KEST_2_TL_TASKS;
  static const std::string CFG_TASKS_TL_ING_STAT_POLL_TIME;
  static const std::string CFG_TASKS_NO_KEST_2_LOCAL_TASKS;
  static const std::string CFG_TASKS_KEST_2_LOCAL_TARGET;
  static const std::string CFG_TASKS_KEST_2_LOCAL_UNIQUE_NAME;
  static const std::string CFG_TASKS_NO_KEST_RESTORE_TASKS;
  static const std::string CFG_TASKS_TL_FILE_AVAIL_CHK_POLL_TIME;

  explicit RepAgent(const std::string& agentId);
  ~RepAgent();

  RepAgent(const RepAgent&) = delete;
  RepAgent& operator=(const RepAgent&) = delete;

  const std::string& appName() const { return appName_; }
  const std::string& clientId() const { return clientId_; }
  boost::program_options::variables_map& options() { return options_; }
  ZelProperties& properties() { return *props_; }
  DbCon& dbCon() { return *dbCon_; }
  MorwickArchReqsMap& yelmArchReqMap() { return morwickArchReqs_; }
  int simulMorwick() const { return simulMorwick_; }

  // Loads the configuration file of option cfg, sets up logging and the database
  // service. Throws TolmarEx when the file is readable by group or others (it holds
  // the database password) or when logging cannot be configured.
  RepAgent& initialize();
  RepAgent& initMorwick(Morwick& morwick);
  // Throws TolmarEx when the configuration has no KEST section.
  RepAgent& initKestClient(const std::string& key, KesmoClient& client, bool uncompress);
  // Fetches the request's file into stgDir (through stgDir/tmpDir when tmpDir is
  // set). A stored file that cannot be moved into stgDir makes the result a failure.
  KesmoStatus retrieveFromKest(RepReqMsg& msg, KesmoClient& client, const std::string& stgDir,
                               const std::string& stgFile, const std::string& tmpDir,
                               std::string& finalTargetFile);
  // Empties and recreates stagingArea/tmpDir; only the first call of the process acts.
  void cleanUpKestStg(const std::string& stagingArea, const std::string& tmpDir);
  uint32_t getNewIndex();

  // Configuration reads for the tasks, serialised against each other: the
  // properties select a section and then read in it, so two readers must not
  // interleave. 0, or -1 when the section or key is missing (value unchanged).
  int getSetting(const std::string& section, const std::string& key, std::string& value);
  bool hasSection(const std::string& section);
  // Decimal integer (leading blanks skipped, stops at the first non-digit; missing
  // or no digits: 0) and decimal number of seconds (missing or not a number: 0).
  int getIntSetting(const std::string& section, const std::string& key);
  float getFloatSetting(const std::string& section, const std::string& key);
  static int parseInt(const std::string& text);
  static float parseFloat(const std::string& text);

  // The pause after a failed task pass or start-up attempt: EXCEPTION_DELAY seconds,
  // shortened only by tests.
  float exceptionDelay() const { return exceptionDelay_; }
  void setExceptionDelay(float seconds) { exceptionDelay_ = seconds; }

  // Ids from queue rows become path components: empty when id is safe for that,
  // else why it is not ("/", NUL, a control character, "." or "..").
  static std::string pathIdProblem(const std::string& id);

 private:
  void checkConfigFileAccess(const std::string& cfgFile) const;
  void configureLogging();
  void createDbCon();

  std::string appName_;
  std::string clientId_;
  boost::program_options::variables_map options_;
  ZelProperties* props_;
  DbCon* dbCon_;
  MorwickArchReqsMap morwickArchReqs_;
  int simulMorwick_;
  uint32_t index_;
  ACE_Mutex indexMutex_;
  ACE_Mutex kestMutex_;
  bool cleanedUpKestStg_;
  std::mutex configMutex_;  // serialises every section selection and read of the tasks
  float exceptionDelay_;
};
