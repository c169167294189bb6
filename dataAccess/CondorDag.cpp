/*
 * Collects jobs with their parents in a map ordered by job id, writes them as a DAG file and
 * passes that file to the submit command. save() has each job write its own submit file first,
 * since the DAG file refers to those by name. A bad file name in the constructor leaves the object
 * invalid, and save() and submit() then return -1.
 */
#include "CondorDag.h"

#include <cstdio>
#include <fstream>

#include "CondorFiles.h"
#include "ZelLog.h"

CondorDag::CondorDag(const std::string& fileName)
    : submitCommand_("condor_submit_dag"), valid_(false) {
  fileName_ = CondorFiles::absolute(fileName, CondorJob::initialDirectory());
  if (fileName_.empty()) {
    ZEL_LOG_ERROR("CondorDag::CondorDag() - invalid dag filename %s", fileName.c_str());
    return;
  }
  valid_ = true;
}

void CondorDag::addJob(const CondorJob& job, const std::list<CondorJob>& parents) {
  dag_.erase(job);  // the key itself is replaced too, not only its parents
  dag_.emplace(job, parents);
}

int CondorDag::save() {
  if (!valid_) return -1;
  if (dag_.empty()) {
    ZEL_LOG_ERROR("CondorDag::save() - empty DAG");
    return -1;
  }
  std::string jobLines;
  std::string parentLines;
  for (auto& entry : dag_) {
    // Map keys are const and CondorJob::save() is not, so a copy does the writing.
    CondorJob job = entry.first;
    job.save();
    // Id and file name go into one JOB line, where a line end would start a line of its own.
    if (CondorFiles::hasControlCharacter(job.getId()) ||
        CondorFiles::hasControlCharacter(job.getFileName())) {
      ZEL_LOG_ERROR("CondorDag::save() - control character in job %s", job.getFileName().c_str());
      return -1;
    }
    jobLines += "JOB " + job.getId() + " " + job.getFileName() + "\n";
    if (entry.second.empty()) continue;
    // A job C with parents A and B gives "PARENT A B CHILD C". These lines are gathered apart so
    // that they follow all JOB lines.
    std::string line = "PARENT ";
    for (const CondorJob& parent : entry.second) line += parent.getId() + " ";
    parentLines += line + "CHILD " + job.getId() + "\n";
  }
  if (CondorFiles::exists(fileName_))
    ZEL_LOG_INFO("Overwriting condor dag file %s", fileName_.c_str());
  const std::string temporary = fileName_ + ".tmp";
  std::ofstream out(temporary, std::ios::trunc);
  if (!out) {
    ZEL_LOG_ERROR("Can't open condor DAG file %s for writing", fileName_.c_str());
    return -1;
  }
  out << jobLines << "\n" << parentLines << "\n";
  out.close();
  // Closing flushes the stream, so a late write error shows up in this test, before the rename
  // replaces the old file.
  if (!out || std::rename(temporary.c_str(), fileName_.c_str()) != 0) {
    std::remove(temporary.c_str());
    ZEL_LOG_ERROR("Can't open condor DAG file %s for writing", fileName_.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Saved condor DAG submit file %s", fileName_.c_str());
  ZEL_LOG_DEBUG("File contents:\n%s%s", jobLines.c_str(), parentLines.c_str());
  return 0;
}

int CondorDag::submit() {
  if (!valid_) return -1;
  // A DAG file already on disk is submitted as it stands; the second existence test catches a
  // failed save.
  if (!CondorFiles::exists(fileName_)) save();
  if (!CondorFiles::exists(fileName_)) {
    ZEL_LOG_ERROR("Can't submit non-existent file %s", fileName_.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Submitting DAG %s", fileName_.c_str());
  return CondorFiles::runSubmit(submitCommand_, fileName_);
}
