#pragma once

#include <list>
#include <map>
#include <string>

#include "CondorJob.h"
#include "CondorJobComparator.h"

// A Condor DAG: jobs and, for each, the jobs it waits for.
class CondorDag {
 public:
  explicit CondorDag(const std::string& fileName);

  // Sets the job's parents; a job with the same id gets the new list.
  void addJob(const CondorJob& job, const std::list<CondorJob>& parents);
  void setInitialDir(const std::string& value) { initialDir_ = value; }
  void setSubmitCommand(const std::string& value) { submitCommand_ = value; }
  const std::string& getFileName() const { return fileName_; }

  // Writes every job's submit file and the DAG file. 0 or -1.
  int save();
  // As CondorJob::submit, with the DAG submit command.
  int submit();

 private:
  std::map<CondorJob, std::list<CondorJob>, CondorJobComparator> dag_;
  std::string fileName_;
  std::string initialDir_;
  std::string submitCommand_;
  bool valid_;
};
