/*
 * Holds the settings of one Condor job, writes them as a submit description file and runs the
 * submit command on it. The constructor derives the id, the output, error and log files and the
 * initial directory from the file name, and setters may replace most of these before save().
 * submit() works from the file on disk, not from the fields, and calls save() only when that file
 * is missing.
 */
#include "CondorJob.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "CondorFiles.h"
#include "ZelLog.h"

namespace {

std::string currentDirectory() {
  char buffer[4096];
  // getcwd fails when the path does not fit the buffer or the directory is gone; "/" still gives
  // relative names an absolute base.
  return ::getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string("/");
}

// Taken when the library is loaded, before a program can change its directory.
const std::string processInitialDirectory = currentDirectory();

}  // namespace

const std::string& CondorJob::initialDirectory() { return processInitialDirectory; }

CondorJob::CondorJob(const std::string& fileName)
    : submitCommand_("condor_submit"),
      universe_("vanilla"),
      shouldTransferFiles_("NO"),
      notification_("NEVER"),
      valid_(false) {
  fileName_ = CondorFiles::absolute(fileName, initialDirectory());
  if (fileName_.empty()) {
    ZEL_LOG_ERROR("CondorJob::CondorJob() - invalid job filename %s", fileName.c_str());
    return;
  }
  valid_ = true;
  // For "/w/a.cmd" the id is "a.cmd", the output "/w/a.cmd.out" and the initial directory "/w".
  id_ = CondorFiles::lastComponent(fileName_);
  output_ = fileName_ + ".out";
  error_ = fileName_ + ".err";
  log_ = fileName_ + ".log";
  initialDir_ = CondorFiles::directoryOf(fileName_);
  ZEL_LOG_DEBUG("Job filename is %s", fileName_.c_str());
}

int CondorJob::save() {
  if (!valid_) return -1;
  if (executable_.empty()) {
    ZEL_LOG_ERROR("CondorJob::save() - executable is not defined");
    return -1;
  }
  // These are the nine values written below. A setting added to the file belongs here too, or a
  // line end in it could add lines to the submit file.
  const std::string* const values[] = {
      &universe_,  &executable_,          &output_,     &error_,       &log_,
      &arguments_, &shouldTransferFiles_, &initialDir_, &notification_};
  for (const std::string* value : values) {
    if (CondorFiles::hasControlCharacter(*value)) {
      ZEL_LOG_ERROR("CondorJob::save() - control character in a value of %s", fileName_.c_str());
      return -1;
    }
  }
  if (CondorFiles::exists(fileName_))
    ZEL_LOG_INFO("Overwriting condor submit file %s", fileName_.c_str());
  // Written aside and moved into place, so Condor never reads half a file.
  const std::string temporary = fileName_ + ".tmp";
  std::ofstream out(temporary, std::ios::trunc);
  if (!out) {
    ZEL_LOG_ERROR("Can't open condor submit file %s for writing", fileName_.c_str());
    return -1;
  }
  out << "universe              = " << universe_ << "\n"
      << "executable            = " << executable_ << "\n"
      << "output                = " << output_ << "\n"
      << "error                 = " << error_ << "\n"
      << "log                   = " << log_ << "\n"
      << "arguments             = " << arguments_ << "\n"
      << "should_transfer_files = " << shouldTransferFiles_ << "\n"
      << "initialdir            = " << initialDir_ << "\n"
      << "notification          = " << notification_ << "\n"
      << "queue\n";
  // Closed before the test, so that an error in the final flush is seen and the old file is kept.
  out.close();
  if (!out || std::rename(temporary.c_str(), fileName_.c_str()) != 0) {
    std::remove(temporary.c_str());
    ZEL_LOG_ERROR("Can't write condor submit file %s", fileName_.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Saved condor submit file %s", fileName_.c_str());
  return 0;
}

int CondorJob::submit() {
  if (!valid_) return -1;
  // Changes made through setters after the file was written need another save() to reach Condor.
  // The result of save() is not used here, as the existence test that follows decides.
  if (!CondorFiles::exists(fileName_)) save();
  if (!CondorFiles::exists(fileName_)) {
    ZEL_LOG_ERROR("Can't submit non-existent file %s", fileName_.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Submitting condor job %s", fileName_.c_str());
  return CondorFiles::runSubmit(submitCommand_, fileName_);
}
