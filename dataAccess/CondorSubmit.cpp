/*
 * Checks the arguments for one association block, builds its Condor jobs and submits them. Exactly
 * one of the process and join commands may be given: processing makes one job, or one per
 * extension when there are two or more, while joining makes a single job. The jobs are collected
 * first and submitted together at the end, so a failed check submits nothing.
 */
#include "CondorSubmit.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "CondorFiles.h"
#include "CondorJob.h"
#include "ZelLog.h"

namespace {

std::string extension(int i) {
  char text[16];
  // Pads to at least two digits: 1 gives "01", 12 gives "12" and 100 gives "100".
  std::snprintf(text, sizeof(text), "%02d", i);
  return text;
}

// Submits every job, also after a failure; -1 when any of them did not succeed.
int submitAll(std::vector<CondorJob>& jobs) {
  int result = 0;
  for (CondorJob& job : jobs) {
    // Non-zero covers both the -1 of a job that could not be run and a failing wait status of the
    // command.
    const int status = job.submit();
    if (status != 0) {
      ZEL_LOG_ERROR("submitAbToCondor - submission of %s failed with status %d",
                    job.getFileName().c_str(), status);
      result = -1;
    }
  }
  return result;
}

CondorJob newJob(const std::string& submitFile, const std::string& executable,
                 const std::string& arguments, const std::string& workingDir,
                 const std::string& submitCmd) {
  CondorJob job(submitFile);
  job.setExecutable(executable);
  job.setArguments(arguments);
  job.setInitialDir(workingDir);
  job.setSubmitCommand(submitCmd);
  return job;
}

}  // namespace

int CondorSubmit::checkPath(const std::string& path) {
  // PATH_MAX counts the terminating NUL, so the longest accepted path has PATH_MAX - 1 bytes. A
  // NUL inside the string would make the system calls see a shorter path.
  if (path.find('\0') != std::string::npos || path.size() >= PATH_MAX) {
    ZEL_LOG_ERROR("CondorSubmit - invalid path %s", path.c_str());
    return -1;
  }
  if (path.empty() || !CondorFiles::exists(path)) {
    ZEL_LOG_ERROR("CondorSubmit - non-existent path %s", path.c_str());
    return -1;
  }
  return 0;
}

int CondorSubmit::submitAbToCondor(const std::string& abFilename, int numExt,
                                   const std::string& userName, const std::string& condorBaseDir,
                                   const std::string& processAbCmd, const std::string& joinAbCmd,
                                   const std::string& condorSubmitCmd,
                                   const std::string& condorSubmitDagCmd,
                                   const std::string& workingDir) {
  if (checkPath(abFilename) != 0 || checkPath(condorBaseDir) != 0 ||
      checkPath(condorSubmitCmd) != 0 || checkPath(condorSubmitDagCmd) != 0) {
    return -1;
  }
  // At least one command has to exist. Together with the test below that refuses two non-empty
  // commands, this leaves exactly one, and it is an existing path. An empty command fails
  // checkPath and logs an ERROR line, even when the other one is then accepted.
  if (checkPath(processAbCmd) != 0 && checkPath(joinAbCmd) != 0) return -1;
  if (numExt < 0) {
    ZEL_LOG_ERROR("submitAbToCondor - invalid number of extensions");
    return -1;
  }
  // A line end in a value would add lines of its own to the submit file.
  if (userName.empty() || CondorFiles::hasControlCharacter(userName)) {
    ZEL_LOG_ERROR("submitAbToCondor - invalid user name");
    return -1;
  }
  const std::string abId = CondorFiles::lastComponent(abFilename);
  if (CondorFiles::hasControlCharacter(abId)) {
    ZEL_LOG_ERROR("submitAbToCondor - invalid association block id %s", abId.c_str());
    return -1;
  }
  if (!processAbCmd.empty() && !joinAbCmd.empty()) {
    ZEL_LOG_ERROR("submitAbToCondor - both a process and a join command given for %s",
                  abId.c_str());
    return -1;
  }
  const std::string jobBase =
      workingDir + (!workingDir.empty() && workingDir.back() == '/' ? "" : "/") + abId;
  std::vector<CondorJob> jobs;
  if (joinAbCmd.empty()) {
    // With 0 or 1 extensions a single job handles the block and gets neither a user nor an
    // extension argument.
    if (numExt < 2) {
      jobs.push_back(
          newJob(jobBase + ".cmd", processAbCmd, "-a " + abId, workingDir, condorSubmitCmd));
    } else {
      // Extensions count from 1: three of them give submit files ending in "_01.cmd", "_02.cmd"
      // and "_03.cmd", each with its own "-e" value.
      for (int i = 1; i <= numExt; ++i) {
        const std::string ext = extension(i);
        CondorJob job =
            newJob(jobBase + "_" + ext + ".cmd", processAbCmd,
                   "-a " + abId + " -u " + userName + " -e " + ext, workingDir, condorSubmitCmd);
        // Replaces the default log name, which would end in ".cmd.log".
        job.setLog(jobBase + "_" + ext + ".log");
        jobs.push_back(job);
      }
    }
  } else {
    if (numExt < 2) return -1;
    // The length is unsigned, so for a shorter name the subtraction below would wrap and substr
    // would keep the whole name.
    if (abId.size() < 8) {
      ZEL_LOG_ERROR("submitAbToCondor - association block name %s too short for a join block",
                    abId.c_str());
      return -1;
    }
    // The last eight characters are cut: "blk7_0001.ab" loses "_0001.ab" and becomes "blk7.ab".
    const std::string abJoin = abId.substr(0, abId.size() - 8) + ".ab";
    CondorJob job = newJob(jobBase + ".cmd", joinAbCmd, "-a " + abJoin + " -u " + userName,
                           workingDir, condorSubmitCmd);
    job.setLog(jobBase + ".log");
    jobs.push_back(job);
  }
  return submitAll(jobs);
}
