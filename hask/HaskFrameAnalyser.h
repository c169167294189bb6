// One Hask run: the configuration from the command line and the parameter list, the
// scan of the polled directory, and the report.
#pragma once

#include <list>
#include <map>
#include <string>

#include "HaskFrame.h"
#include "HaskFrameAnalyserConfig.h"

class HaskFrameAnalyser {
 public:
  static const std::string SEEING;
  static const std::string SKY_TRANSPARENCY;
  static const std::string AIRMASS;
  static const std::string MOON_FLI;
  static const std::string MOON_DISTANCE;
  static const std::string STREHL;
  static const std::string STREHL1;
  static const std::string STREHL2;
  static const std::string STREHL3;
  static const char* const VERSION;

  typedef int (HaskFrame::*FrameGetter)(HaskFrame::ParamData&) const;
  typedef std::map<std::string, HaskFrame::ParamData> ParamMap;
  typedef std::map<HaskFrame, ParamMap> FrameResults;
  typedef std::list<HaskFrame> BadFrames;

  HaskFrameAnalyser(int argc, char** argv);

  // 0: the run can proceed; 1: help or the version was shown; -1: failure.
  int configure();
  int getReport() const;
  int getFrameParameters(FrameResults& rframeResults, BadFrames& rbadFrames) const;
  int printReport(const FrameResults& frameResults, const BadFrames& badFrames) const;

 private:
  int configureLogging();
  int configureParameters();

  HaskFrameAnalyserConfig frameAnalyserConfig_;
  std::string reportFile_;
  std::string polledDir_;
  ParamMap paramList_;
  std::map<std::string, FrameGetter> frameGetMap_;
};
