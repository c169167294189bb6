#pragma once

#include <string>
#include <vector>

#include "GenTask.h"
#include "Report.h"

// Tail of every agent's chain: collects the finished requests, and once per period
// (daily at a time of day, or every N seconds) writes a report file of the newly
// replicated and all failed ones, deletes the reported replicated rows and forgets
// them (a deletion the database refused is tried again at the next cycle). Error
// requests stay, and every report lists them again. One thread.
class RepGenTask : public GenTask {
 public:
  static const std::string REP_GEN_TASK_REP_TITLE;
  static const std::string REP_GEN_TASK_REP_EXT;

  RepGenTask(RepAgent& agent, MsgQueue& outputQueue);
  ~RepGenTask() override;

  int svc() override;
  void srvBusiness() override;
  void initBusiness() override;

  void genReport(Report& report);
  // Writes the report file (none when the directory setting is empty). Entries stay
  // to be reported again when the file could not be written; false then.
  bool submitReport(Report& report);
  void cleanUp();
  void restore();
  // Takes every waiting message into the table; one arriving under a key held
  // already replaces the held one.
  void drainQueue();

  // Reporting/Time: a time of day "HH:MM" (daily) or a period in seconds. Throws
  // TolmarEx for an empty value or a time of day without minutes.
  static void getReportTimeSecs_(const std::string& value, bool& intervalReporting,
                                 long& reportTimeCfg);
  static long time2Secs_(const std::string& value);
  // Seconds to wait from nowSecs (time of day, minute resolution) to the next report.
  static long pauseSecs(bool intervalReporting, long reportTimeCfg, long nowSecs);
  static long timeNowSecs_();

  bool intervalReporting() const { return intervalReporting_; }
  long reportTimeCfg() const { return reportTimeCfg_; }
  const std::string& reportDir() const { return reportDir_; }

 private:
  bool writeReportFile(const std::string& path, const std::string& text);
  // Takes msg out of the chain for good.
  void drop(const std::string& key, RepReqMsg* msg);
  // Deletes the rows of the reported requests of keys, in one batch.
  void removeReported(const std::vector<std::string>& keys);

  bool intervalReporting_;  // true: daily at a time of day
  long reportTimeCfg_;
  std::string reportDir_;
};
