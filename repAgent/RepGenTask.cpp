/*
 * Keeps finished replication requests in the inherited request table and, once per cycle, turns
 * them into a text report and clears away the replicated ones. initBusiness() reads the schedule
 * and report directory and reloads failed rows from the database. Each srvBusiness() pass then
 * pauses, drains the queue, builds the report, writes it and cleans up. The steps are tied
 * together by the report status of each held message: genReport() moves a success from NotReported
 * to Reported, submitReport() on to Notified or back, and cleanUp() deletes rows only for Notified
 * ones.
 */
#include "RepGenTask.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "RepAgent.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"
#include "kesmo.h"

const std::string RepGenTask::REP_GEN_TASK_REP_TITLE = "REPLICATION REPORT";
const std::string RepGenTask::REP_GEN_TASK_REP_EXT = "rep";

namespace {

const long SECONDS_PER_DAY = 86400;

}  // namespace

RepGenTask::RepGenTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::REP_GEN_TASK, agent, outputQueue),
      intervalReporting_(false),
      reportTimeCfg_(0) {}

RepGenTask::~RepGenTask() = default;

int RepGenTask::svc() {
  initLoop();
  srvLoop(0);
  return 0;
}

// A missing time setting leaves value empty, so getReportTimeSecs_() throws and the task does not
// start with an undefined schedule. A missing directory just leaves reportDir_ empty, which turns
// file writing off.
void RepGenTask::initBusiness() {
  std::string value;
  repAgent().getSetting(RepAgent::CFG_REPORT_SECTION, RepAgent::CFG_REPORT_TIME, value);
  getReportTimeSecs_(value, intervalReporting_, reportTimeCfg_);
  std::string dir;
  repAgent().getSetting(RepAgent::CFG_REPORT_SECTION, RepAgent::CFG_REPORT_DIR, dir);
  reportDir_ = dir;
  restore();
}

// The colon alone picks the mode: "02:30" gives true and 9000 seconds after midnight, "3600" gives
// false and a period of 3600 seconds.
void RepGenTask::getReportTimeSecs_(const std::string& value, bool& intervalReporting,
                                    long& reportTimeCfg) {
  if (value.empty()) {
    const std::string text =
        "RepGenTask::getReportTimeSecs_(): Illegal value specified for report-time: " + value;
    ZEL_LOG_ERROR("%s", text.c_str());
    throw TolmarEx(text);
  }
  if (value.find(':') == std::string::npos) {
    intervalReporting = false;
    reportTimeCfg = RepAgent::parseInt(value);
    return;
  }
  reportTimeCfg = time2Secs_(value);
  intervalReporting = true;
}

// Fields after the minutes are ignored, so "14:30" and "14:30:59" both give 14 * 3600 + 30 * 60 =
// 52200.
long RepGenTask::time2Secs_(const std::string& value) {
  std::vector<std::string> fields;
  Tolmar::split(value, ":", fields);
  if (fields.size() < 2) {
    const std::string text = "RepGenTask::time2Secs_(): Illegaltime referece encountered: " + value;
    ZEL_LOG_ERROR("%s", text.c_str());
    throw TolmarEx(text);
  }
  return RepAgent::parseInt(fields[0]) * 3600L + RepAgent::parseInt(fields[1]) * 60L;
}

// With a report time of 02:30 (9000), a call at 01:00 (3600) waits 5400 seconds, and one at 03:00
// (10800) waits 9000 - 10800 + 86400 = 84600. Equal times give a full day rather than 0, so a
// cycle that ends within the report's own minute does not start another report at once.
long RepGenTask::pauseSecs(bool intervalReporting, long reportTimeCfg, long nowSecs) {
  if (!intervalReporting) return reportTimeCfg;
  return nowSecs < reportTimeCfg ? reportTimeCfg - nowSecs
                                 : reportTimeCfg - nowSecs + SECONDS_PER_DAY;
}

long RepGenTask::timeNowSecs_() {
  // "YYYY-MM-DDTHH:MM:SS.ffffff": the hours and minutes are characters 11 to 15.
  const std::string stamp = kesmoGenIsoTime(6);
  return time2Secs_(stamp.substr(11, 5));
}

// The pause comes first, so the first report appears one pause after the start, and messages that
// arrive meanwhile are picked up by the drain just before the report. submitReport()'s result can
// be ignored here because cleanUp() goes by the report status it leaves behind.
void RepGenTask::srvBusiness() {
  const long pause =
      pauseSecs(intervalReporting_, reportTimeCfg_, intervalReporting_ ? timeNowSecs_() : 0);
  ZEL_LOG_INFO("RepGenTask::srvBusiness(): Sleeping %.fs ...", static_cast<double>(pause));
  sleepUnlessStopped(static_cast<float>(pause));
  drainQueue();
  Report report(REP_GEN_TASK_REP_TITLE, repAgent().appName());
  genReport(report);
  submitReport(report);
  cleanUp();
  ZEL_LOG_DEBUG("RepGenTask::srvBusiness(): Finishing");
}

void RepGenTask::drainQueue() {
  while (msgInQueue()) {
    RepReqMsg* msg = nullptr;
    if (!getFromQueue(msg)) break;
    const std::string key = msg->repReq().genKey("_");
    ZEL_LOG_INFO(
        "RepGenTask::srvBusiness(): Got Replication Request from queue. Replication Request: %s",
        msg->repReq().genKey("/").c_str());
    // A later state of a request (a success after its failure) supersedes the held one.
    RepReqMsg* held = getRepReq(key);
    if (held != nullptr) {
      ZEL_LOG_DEBUG("RepGenTask::srvBusiness(): Replacing held Replication Request: %s",
                    key.c_str());
      // The held entry has to go before the insert: the table keeps the message it already has
      // under a key, as restore() also relies on, so the newer state would otherwise be lost.
      drop(key, held);
    }
    insertRepReq(*msg);
  }
}

void RepGenTask::genReport(Report& report) {
  int successful = 0;
  int failed = 0;
  for (auto& entry : getRepReqMap()) {
    RepReqMsg& msg = *entry.second;
    const ReplicationRequest& request = msg.repReq();
    const std::string key = request.genKey("/");
    ZEL_LOG_DEBUG(
        "RepGenTask::genReport(): Checking if Replication Request: %s is ready to be reported",
        key.c_str());
    // A replicated request that is already Notified, kept because its row could not be deleted, is
    // passed over here and so is not counted twice.
    if (request.statusId() == ReplicationRequest::Replicated &&
        msg.getReportStatus() == RepReqMsg::NotReported) {
      std::string line = "SUCCESS: " + key;
      if (!request.message().empty()) line += ". Message: " + request.message();
      ZEL_LOG_INFO("RepGenTask::genReport(): %s", line.c_str());
      report.addReportEntry(line);
      msg.setReportStatus(RepReqMsg::Reported);
      ++successful;
    } else if (request.statusId() == ReplicationRequest::Error) {
      // The report status is left alone, so a failure is listed in each report until a later
      // message replaces it.
      std::string line = "FAILURE: " + key;
      if (!request.message().empty()) line += ". Error: " + request.message();
      ZEL_LOG_WARN("RepGenTask::genReport(): %s", line.c_str());
      report.addReportEntry(line);
      ++failed;
    }
  }
  report.setSummary("Successful: " + std::to_string(successful) +
                    "/Failed: " + std::to_string(failed));
}

bool RepGenTask::submitReport(Report& report) {
  std::string text;
  report.generateReport(text);
  bool written = true;
  if (!reportDir_.empty()) {
    const std::string path = reportDir_ + "/" + repAgent().appName() + "_" + kesmoGenIsoTime(6) +
                             "." + REP_GEN_TASK_REP_EXT;
    written = writeReportFile(path, text);
  }
  // No entry is left in Reported after this loop. With no directory set, written is still true, so
  // successes become Notified and are cleaned up without a file.
  for (auto& entry : getRepReqMap()) {
    RepReqMsg& msg = *entry.second;
    if (msg.getReportStatus() != RepReqMsg::Reported) continue;
    // Unwritten entries go into the next report; their rows stay meanwhile.
    msg.setReportStatus(written ? RepReqMsg::Notified : RepReqMsg::NotReported);
  }
  return written;
}

bool RepGenTask::writeReportFile(const std::string& path, const std::string& text) {
  // Readers of the directory only ever see a complete report under its final name.
  const std::string::size_type slash = path.rfind('/');
  // For example, "/reports/a.rep" is first written as "/reports/.a.rep.tmp". Staying in the same
  // directory keeps the rename within one file system, where it replaces the name in a single
  // step.
  const std::string tmpPath = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
  std::string error;
  {
    std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
      error = std::string("cannot create it: ") + std::strerror(errno);
    } else {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      // Closing flushes the buffered data, so a full disk may show up only now; the check after it
      // covers both the write and the close.
      out.close();
      if (out.fail()) error = std::string("cannot write it: ") + std::strerror(errno);
    }
  }
  if (error.empty() && std::rename(tmpPath.c_str(), path.c_str()) != 0) {
    error = std::string("cannot rename it into place: ") + std::strerror(errno);
  }
  if (!error.empty()) {
    std::remove(tmpPath.c_str());
    ZEL_LOG_ERROR(
        "RepGenTask::submitReport(): Error writing report file %s: %s. Keeping its entries for the "
        "next report",
        path.c_str(), error.c_str());
    return false;
  }
  ZEL_LOG_INFO("RepGenTask::submitReport(): Wrote report file %s", path.c_str());
  return true;
}

// Works on a copy of the keys because removeReported() takes entries out of the table during the
// loop. The last call handles the remainder and does nothing when the batch is empty.
void RepGenTask::cleanUp() {
  std::vector<std::string> keys;
  getRepReqKeys(keys);
  std::vector<std::string> batch;
  for (const std::string& key : keys) {
    RepReqMsg* msg = getRepReq(key);
    if (msg->repReq().statusId() != ReplicationRequest::Replicated ||
        msg->getReportStatus() != RepReqMsg::Notified) {
      continue;
    }
    ZEL_LOG_INFO("RepGenTask::cleanUp(): Removing information for Replication Request: %s",
                 key.c_str());
    batch.push_back(key);
    if (batch.size() == RepAgent::STATEMENT_BATCH) {
      removeReported(batch);
      batch.clear();
    }
  }
  removeReported(batch);
}

// rows, removed and keys run in parallel by index. With results 2, 0 and -1, the first entry is
// dropped quietly, the second is logged and dropped, and the third is logged and kept.
void RepGenTask::removeReported(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  std::vector<ReplicationRequest> rows;
  rows.reserve(keys.size());
  for (const std::string& key : keys) rows.push_back(getRepReq(key)->repReq());
  // Rows queued again under one key were served by one request, and go together.
  std::vector<int> removed;
  repAgent().dbCon().removeReplicationRequests(rows, removed);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (removed[i] < 1) ZEL_LOG_ERROR("Error removing Replication Request: %s", keys[i].c_str());
    // A failed statement keeps the entry, Notified and so not reported again, for the
    // next cycle; nothing else would ever remove the row. No row left: nothing to retry.
    if (removed[i] == -1) continue;
    drop(keys[i], getRepReq(keys[i]));
  }
}

// Brings failures from before a restart back into the reports. If the query fails, the task
// carries on without them.
void RepGenTask::restore() {
  std::vector<ReplicationRequest> rows;
  if (repAgent().dbCon().findReplicationRequest(ReplicationRequest::Error, rows) == -1) return;
  for (ReplicationRequest& row : rows) {
    ZEL_LOG_DEBUG("RepGenTask::restore(): Restoring failed Replication Request: %s",
                  row.genKey("/").c_str());
    RepReqMsg* msg = newRepReq(row);
    insertRepReq(*msg);
    if (getRepReq(row.genKey("_")) != msg) msg->release();  // a row of a key held already
  }
}

// The entry leaves the table before the release, so the table never points to a released message.
void RepGenTask::drop(const std::string& key, RepReqMsg* msg) {
  removeRepReqEntry(key);
  msg->release();
}
