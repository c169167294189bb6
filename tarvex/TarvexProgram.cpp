/*
 * Takes the scheduler from its command line to its exit status: configuration, logging, recovery
 * of left-over blocks, signal handling, then the stream until a stop signal. A step that fails
 * returns -1, and tarvexMain() logs a fatal line and gives up. Recovery has to come before the
 * stream opens: afterwards the processing directory also holds blocks of the present run, which
 * would be moved back and scheduled twice.
 */
#include "TarvexProgram.h"

#include <boost/filesystem/path.hpp>

#include "ABStream.h"
#include "StopSignal.h"
#include "TarvexConfig.h"
#include "TarvexFileSystem.h"
#include "ZelLog.h"
#include "ZelLogConfig.h"
#include "ZelProperties.h"

int configureLogging(const TarvexConfig& config) {
  ZEL_LOG_INFO("[Tarvex] configureLogging() - configuring logging facilities.");
  ZelLogConfig logConfig;
  logConfig.setCtrlFlags(config.getString("LoggingControlFlags"));
  logConfig.setPriority(config.getString("LogMessagePriorities"));
  logConfig.setFileName(config.getString("LogFileName"));
  if (logConfig.configure() == -1) {
    ZEL_LOG_ERROR("[Tarvex] configureLogging() - could not apply logging configuration.");
    return -1;
  }
  return 0;
}

int recoverPendingABFiles(const TarvexConfig& config) {
  const std::string processingDir = config.getString("ProcessingDir");
  ZEL_LOG_INFO(
      "[Tarvex] recoverPendingABFiles() - checking processing directory [%s] for pending AB files.",
      processingDir.c_str());
  // Both directories are resolved before the first file moves, so a wrong setting leaves the
  // processing directory as it was.
  boost::filesystem::path submissionPath;
  if (Tarvex::getBoostDirPath(config.getString("SubmissionDir"), submissionPath,
                              Tarvex::FS_DEFAULT_FLAGS) != 0) {
    ZEL_LOG_ERROR(
        "[Tarvex] recoverPendingABFiles() - path error (check configuration parameter "
        "\"SubmissionDir\").");
    return -1;
  }
  boost::filesystem::path processingPath;
  if (Tarvex::getBoostDirPath(processingDir, processingPath, Tarvex::FS_DEFAULT_FLAGS) != 0) {
    ZEL_LOG_ERROR(
        "[Tarvex] recoverPendingABFiles() - path error (check configuration parameter "
        "\"ProcessingDir\").");
    return -1;
  }
  // An unlistable processing directory fails here too: its blocks would be lost.
  if (Tarvex::moveAllFiles(processingPath, submissionPath, Tarvex::FS_DIR_IGNORE) != 0) {
    ZEL_LOG_ERROR(
        "[Tarvex] recoverPendingABFiles() - could not move files from processing directory [%s] to "
        "submission "
        "directory [%s].",
        processingPath.string().c_str(), submissionPath.string().c_str());
    return -1;
  }
  return 0;
}

namespace {

// Waits for SIGINT or SIGTERM, then stops the stream; 0, or -1 on a failure.
int stopStream(ABStream& stream, StopSignal& stopSignal) {
  // Holds the main thread here for the whole working life of the program; the tasks run in threads
  // of their own.
  const int signo = stopSignal.wait();
  if (signo == -1) {
    // The %m prints the text for errno, so a call placed between the failed wait and this line
    // could change the reason shown.
    ZEL_LOG_ERROR("Tarvex: could not wait for a signal [%m].");
    return -1;
  }
  ZEL_LOG_INFO(
      "Tarvex: received signal %d - stopping: no new AB is taken, the AB in Condor submission is "
      "finished.",
      signo);
  return stream.stop();
}

}  // namespace

int tarvexMain(int argc, char** argv) {
  ZEL_LOG_INFO("Tarvex: starting.");
  ZelProperties::instance();

  TarvexConfig config;
  if (config.initConfig(argc, argv) == -1) {
    ZEL_LOG_FATAL("Tarvex: error whilst loading configuration parameters.");
    ZEL_LOG_FATAL("Tarvex: terminating.");
    return -1;
  }
  if (configureLogging(config) == -1) {
    ZEL_LOG_FATAL("Tarvex: unable to configure logging facilities.");
    ZEL_LOG_FATAL("Tarvex: terminating.");
    return -1;
  }
  ZEL_LOG_INFO("Tarvex: started and configured.");
  if (recoverPendingABFiles(config) == -1) {
    ZEL_LOG_FATAL("Tarvex: error whilst recovering pending AB files.");
    ZEL_LOG_FATAL("Tarvex: terminating.");
    return -1;
  }

  // Before the tasks start: from then on a signal stops the stream instead of ending
  // the process wherever it is.
  StopSignal stopSignal;
  if (!stopSignal.installed()) {
    ZEL_LOG_FATAL("Tarvex: unable to install the SIGINT and SIGTERM handlers [%m].");
    ZEL_LOG_FATAL("Tarvex: terminating.");
    return -1;
  }

  int result = 0;
  {
    // Declared in an inner scope so that it is destroyed before stopSignal, which therefore lasts
    // through the whole shutdown.
    ABStream stream(config);
    if (stream.open(nullptr, nullptr, nullptr) == -1) {
      ZEL_LOG_FATAL("Tarvex: unable to start AB stream.");
      ZEL_LOG_FATAL("Tarvex: terminating.");
      // An open that fails part way can leave tasks running; the end of the scope stops them just
      // as after a normal run.
      result = -1;
    } else if (stopStream(stream, stopSignal) != 0 || stream.wait() != 0) {
      // Reached when the wait for the signal, the stop or the wait for the stream fails. After a
      // failed stopStream() the || skips stream.wait(), which might not return for a stream that
      // was not stopped.
      ZEL_LOG_FATAL("Tarvex: AB stream error.");
      ZEL_LOG_FATAL("Tarvex: terminating.");
      result = -1;
    } else {
      ZEL_LOG_INFO("Tarvex: exiting normally.");
    }
    // Leaving the scope closes every module: each task gets its hang-up and its
    // threads are waited for.
  }
  return result;
}
