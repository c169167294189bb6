/*
 * Runs one analysis: it scans the polled directory, computes the configured parameters for each
 * science frame and hands the results to the report. configure() must come first, because it fills
 * the directory, the report file name, the parameter list and the table of getters that
 * getReport() works from. getReport() then calls getFrameParameters() and printReport() in turn.
 * Problems with single files or parameters are logged and turn the result into -1, but the scan
 * goes on and the report is still attempted.
 */
#include "HaskFrameAnalyser.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "ZelLog.h"
#include "ZelLogConfig.h"

// These strings are the names accepted in the parameter list and also the column titles of the
// report. The width table in the report code repeats them as literals, so a changed name has to be
// changed there too.
const std::string HaskFrameAnalyser::SEEING = "Seeing";
const std::string HaskFrameAnalyser::SKY_TRANSPARENCY = "SkyTrans";
const std::string HaskFrameAnalyser::AIRMASS = "Airm";
const std::string HaskFrameAnalyser::MOON_FLI = "MoonFLI";
const std::string HaskFrameAnalyser::MOON_DISTANCE = "MoonDist";
const std::string HaskFrameAnalyser::STREHL = "Strehl";
const std::string HaskFrameAnalyser::STREHL1 = "Strehl1";
const std::string HaskFrameAnalyser::STREHL2 = "Strehl2";
const std::string HaskFrameAnalyser::STREHL3 = "Strehl3";
const char* const HaskFrameAnalyser::VERSION = "tolmar-1_2_9";

namespace {

// The run's private directory for converted header files, removed with what is left
// in it when the run ends.
class ConversionDir {
 public:
  ConversionDir() {
    // mkdtemp overwrites the six X characters in place, which is why it gets a writable string and
    // why pattern holds the real path afterwards. On failure path_ stays empty and valid() returns
    // false.
    std::string pattern = HaskFrame::CONVERTED_FILE_DIR + "/hask.XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) {
      path_ = pattern;
      HaskFrame::setConversionDir(path_);
    } else {
      ZEL_LOG_ERROR("%s ", std::strerror(errno));
    }
  }
  ~ConversionDir() {
    // The default is restored before the directory goes away, so that no later frame is pointed at
    // a removed path.
    HaskFrame::setConversionDir(HaskFrame::CONVERTED_FILE_DIR);
    if (path_.empty()) return;
    // The overload taking an error code does not report a failed removal by throwing, which
    // matters in a destructor.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
  }
  // Two copies would both remove the same directory.
  ConversionDir(const ConversionDir&) = delete;
  ConversionDir& operator=(const ConversionDir&) = delete;
  bool valid() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Matches anywhere in the name and respects case: "a.fits.gz" is a candidate, "A.FITS" is not.
bool isCandidate(const std::string& leaf) {
  return leaf.find(".fits") != std::string::npos || leaf.find(".hdr") != std::string::npos;
}

}  // namespace

// Only stores the arguments; they are parsed in configure().
HaskFrameAnalyser::HaskFrameAnalyser(int argc, char** argv) : frameAnalyserConfig_(argc, argv) {}

int HaskFrameAnalyser::configureLogging() {
  ZelLogConfig logConfig;
  int result = 0;
  if (frameAnalyserConfig_.noLogging()) {
    logConfig.setCtrlFlags("SILENT");
  } else {
    switch (frameAnalyserConfig_.getVerboseLevel()) {
      case 1:
        logConfig.setPriority("~DEBUG|INFO|ERROR");
        break;
      case 2:
        logConfig.setPriority("DEBUG|INFO|ERROR");
        break;
      // Takes level 0, which is also what a missing option gives, and any other number, such as 7.
      default:
        logConfig.setPriority("~DEBUG|~INFO|ERROR");
    }
    const std::string logFile = frameAnalyserConfig_.getLogFile();
    if (logFile.empty()) {
      logConfig.setCtrlFlags("STDOUT");
    } else {
      // Opened and closed again just to find out whether the file can be written. O_APPEND without
      // O_TRUNC keeps what earlier runs logged. On failure the remaining settings are still
      // applied below, but the result is -1.
      const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) {
        ZEL_LOG_ERROR("Could not open %s", logFile.c_str());
        result = -1;
      } else {
        ::close(fd);
        logConfig.setCtrlFlags("OSTREAM");
        logConfig.setFileName(logFile);
      }
    }
  }
  if (logConfig.configure() == -1) {
    std::cerr << "Could not configure the logging system" << std::endl;
    result = -1;
  }
  return result;
}

// Turns the list's entries into paramList_ and sets up the getter for each accepted name. An
// unknown name makes the result -1, but the valid ones are still taken over. The stored ParamData
// carry just keyword and factor and serve as templates for the scan.
int HaskFrameAnalyser::configureParameters() {
  std::map<std::string, HaskFrameAnalyserConfig::ParamKeyFactor> entries;
  if (frameAnalyserConfig_.getParamKeyList(entries) != 0 || entries.empty()) {
    ZEL_LOG_ERROR("Reading of parameter list failed");
    return -1;
  }
  // A new parameter has to be added here, to frameGetMap_ below and to the report's width table.
  // Without an entry in frameGetMap_ the scan has no way to compute it.
  static const std::string ACCEPTED[] = {SEEING, SKY_TRANSPARENCY, AIRMASS, MOON_FLI, MOON_DISTANCE,
                                         STREHL, STREHL1,          STREHL2, STREHL3};
  int result = 0;
  for (const auto& entry : entries) {
    bool valid = false;
    for (const std::string& name : ACCEPTED) valid = valid || entry.first == name;
    if (valid) {
      paramList_.emplace(entry.first,
                         HaskFrame::ParamData(entry.second.keyword_, entry.second.convFactor_));
    } else {
      ZEL_LOG_ERROR("%s is not a valid parameter", entry.first.c_str());
      result = -1;
    }
  }
  if (paramList_.empty()) {
    ZEL_LOG_ERROR("No parameter to handle");
    return -1;
  }
  frameGetMap_[SEEING] = &HaskFrame::getSeeing;
  frameGetMap_[AIRMASS] = &HaskFrame::getAirMass;
  frameGetMap_[MOON_DISTANCE] = &HaskFrame::getMoonDist;
  frameGetMap_[MOON_FLI] = &HaskFrame::getMoonFLI;
  // The Strehl variants share one getter, so for a given frame they differ only in the keyword and
  // factor passed in.
  frameGetMap_[STREHL] = &HaskFrame::getStrehl;
  frameGetMap_[STREHL1] = &HaskFrame::getStrehl;
  frameGetMap_[STREHL2] = &HaskFrame::getStrehl;
  frameGetMap_[STREHL3] = &HaskFrame::getStrehl;
  frameGetMap_[SKY_TRANSPARENCY] = &HaskFrame::getSkyTransparency;
  return result;
}

// Only a command line that cannot be parsed ends this early. The later steps all run even after a
// failure, so that one run logs as many of the problems as possible.
int HaskFrameAnalyser::configure() {
  if (frameAnalyserConfig_.parseCommandLine(true) != 0) {
    ZEL_LOG_ERROR("Could not parse the command line");
    return -1;
  }
  int result = 0;
  if (configureLogging() != 0) result = -1;

  reportFile_ = frameAnalyserConfig_.getResultFile();
  if (!reportFile_.empty()) {
    // Shows early on whether the report can be written, and O_TRUNC empties an older report so
    // that it cannot be taken for this run's. printReport() opens the file again by name.
    const int fd = ::open(reportFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      ZEL_LOG_ERROR("Error when opening %s", reportFile_.c_str());
      result = -1;
    } else {
      ::close(fd);
    }
  }

  polledDir_ = frameAnalyserConfig_.getPolledDir();
  // These boost calls throw when the path cannot be examined, for instance for lack of permission,
  // and that counts as an invalid directory.
  try {
    if (!polledDir_.empty() && boost::filesystem::exists(polledDir_) &&
        boost::filesystem::is_directory(polledDir_)) {
      ZEL_LOG_INFO("Files will be retrieved in %s", polledDir_.c_str());
    } else {
      ZEL_LOG_ERROR("Polled directory not valid");
      result = -1;
    }
  } catch (const boost::filesystem::filesystem_error& error) {
    ZEL_LOG_ERROR("%s ", error.what());
    result = -1;
  }

  // Help is tested first, so when both options are given the version is not printed.
  if (frameAnalyserConfig_.isHelp()) {
    frameAnalyserConfig_.displayHelp();
    result = 1;
  } else if (frameAnalyserConfig_.isVersion()) {
    std::cout << "version " << VERSION << std::endl;
    result = 1;
  }

  if (configureParameters() != 0) result = -1;
  return result;
}

int HaskFrameAnalyser::getReport() const {
  FrameResults frameResults;
  BadFrames badFrames;
  int result = 0;
  {
    // Lives for the scan only, and is gone before the report is printed. The frames kept in the
    // results are copies that hold no file, so they do not need it any more.
    ConversionDir conversionDir;
    if (!conversionDir.valid() || getFrameParameters(frameResults, badFrames) != 0) {
      ZEL_LOG_ERROR("Problems when getting ambient parameters and constraints");
      result = -1;
    } else {
      ZEL_LOG_INFO("Getting frames ambient parameters and constraints successful");
    }
  }
  // Printed even after a failed scan, so that the frames which did work are not lost.
  if (printReport(frameResults, badFrames) != 0) {
    ZEL_LOG_ERROR("Report generation failed");
    result = -1;
  } else {
    ZEL_LOG_INFO("Report generation successful");
  }
  return result;
}

int HaskFrameAnalyser::getFrameParameters(FrameResults& rframeResults,
                                          BadFrames& rbadFrames) const {
  const std::string ambientAlias = frameAnalyserConfig_.getAmbientAlias();
  const std::string obrepAlias = frameAnalyserConfig_.getObRep2Alias();
  const std::string arSystemAlias = frameAnalyserConfig_.getArSystemAlias();
  const bool onlyMeasured = frameAnalyserConfig_.isOnlyMeasured();

  // The deleter closes the directory on every way out of the method.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(polledDir_.c_str()), ::closedir);
  if (!dir) {
    ZEL_LOG_ERROR("%s ", std::strerror(errno));
    return -1;
  }
  int result = 0;
  // readdir gives no fixed order. The results are sorted by path through HaskFrame's operator<,
  // while the bad frames stay in the order read.
  while (struct dirent* entry = ::readdir(dir.get())) {
    const std::string leaf = entry->d_name;
    if (leaf == "." || leaf == ".." || !isCandidate(leaf)) continue;
    const std::string path =
        polledDir_ + (polledDir_.empty() || polledDir_.back() == '/' ? "" : "/") + leaf;
    // Destroyed at the end of each pass, which closes the file and removes its converted copy
    // before the next one is opened.
    HaskFrame frame(path, ambientAlias, obrepAlias, arSystemAlias, AmbientService::VELCORA);
    // A file that could not be opened has an empty category and ends up here too, so it is logged
    // but gets no line in the report.
    if (frame.getCategory() != "SCIENCE") {
      ZEL_LOG_ERROR("%s is not a SCIENCE file", path.c_str());
      result = -1;
      continue;
    }
    if (frame.configure(onlyMeasured) != 0) {
      rbadFrames.push_back(frame);
      ZEL_LOG_ERROR("Configuration of frame associated to %s failed", path.c_str());
      result = -1;
      continue;
    }
    ParamMap values;
    for (const auto& param : paramList_) {
      auto getter = frameGetMap_.find(param.first);
      if (getter == frameGetMap_.end()) {
        ZEL_LOG_ERROR("No way to retrieve %s", param.first.c_str());
        result = -1;
        continue;
      }
      // A fresh object for each frame, so no text from the previous frame remains in its streams.
      HaskFrame::ParamData data(param.second.keyword_, param.second.convFactor_);
      if ((frame.*(getter->second))(data) != 0) {
        ZEL_LOG_ERROR("Getting data of %s parameter failed", param.first.c_str());
        result = -1;
        continue;
      }
      values.emplace(param.first, data);
      ZEL_LOG_DEBUG("Getting %s for %s succeeded", param.first.c_str(), path.c_str());
    }
    // Stores a copy without the file handle; the original still closes the file.
    rframeResults.emplace(frame, values);
  }
  return result;
}
