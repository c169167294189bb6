// The report: one line per science frame with each parameter's constraint, value and
// tag, then one line per frame whose configuration failed.
#include <fstream>
#include <iostream>

#include "HaskFrameAnalyser.h"
#include "ZelLog.h"

namespace {

const char* const SEPARATOR = " | ";
const size_t NAME_WIDTH = 33;
const size_t OB_ID_WIDTH = 6;

// Width of one value, not of the whole column, which in the full report also holds the constraint
// and the tag. An unknown name gets 0, and pad() then writes its text unpadded.
size_t columnWidth(const std::string& name) {
  static const std::map<std::string, size_t> WIDTHS = {
      {"Airm", 5},    {"Seeing", 4},  {"MoonFLI", 5}, {"MoonDist", 5}, {"Strehl", 5},
      {"Strehl1", 5}, {"Strehl2", 5}, {"Strehl3", 5}, {"SkyTrans", 4}};
  auto found = WIDTHS.find(name);
  return found == WIDTHS.end() ? 0 : found->second;
}

// Left-aligned; a longer text is written whole.
std::string pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The part that good and bad frames have in common. Id 42 is filled up to six characters; a frame
// whose id could not be read shows -1.
std::string frameStart(const HaskFrame& frame) {
  return pad(frame.getFileName(), NAME_WIDTH) + SEPARATOR +
         pad(std::to_string(frame.getObsId()), OB_ID_WIDTH) + SEPARATOR;
}

void writeReport(std::ostream& out, const HaskFrameAnalyser::FrameResults& frameResults,
                 const HaskFrameAnalyser::BadFrames& badFrames, bool header, bool onlyMeasured) {
  if (header) {
    std::string line =
        pad("Filename", NAME_WIDTH) + SEPARATOR + pad("Ob Id", OB_ID_WIDTH) + SEPARATOR;
    // The titles come from the first frame's parameters. Each is 2 * width + 3 wide, which matches
    // constraint, blank, value, blank and a tag of one character: for "Airm" 5 + 1 + 5 + 1 + 1 =
    // 13.
    if (!frameResults.empty()) {
      for (const auto& param : frameResults.begin()->second)
        line += pad(param.first, 2 * columnWidth(param.first) + 3) + SEPARATOR;
    }
    out << line << "\n" << std::string(line.size(), '-') << "\n";
  }
  for (const auto& result : frameResults) {
    out << frameStart(result.first);
    for (const auto& param : result.second) {
      const size_t width = columnWidth(param.first);
      const HaskFrame::ParamData& data = param.second;
      if (onlyMeasured) {
        out << pad(data.value_.str(), width) << SEPARATOR;
      } else {
        out << pad(data.constraint_.str(), width) << " " << pad(data.value_.str(), width) << " "
            << data.checkedConstraint_ << SEPARATOR;
      }
    }
    out << "\n";
  }
  // The error message takes the place of the parameter columns.
  for (const HaskFrame& frame : badFrames)
    out << frameStart(frame) << frame.getErrorMessage() << "\n";
}

}  // namespace

int HaskFrameAnalyser::printReport(const FrameResults& frameResults,
                                   const BadFrames& badFrames) const {
  // Having neither good nor bad frames is a failure, and nothing is written.
  if (frameResults.empty() && badFrames.empty()) {
    ZEL_LOG_ERROR("No file has been handled in %s directory", polledDir_.c_str());
    return -1;
  }
  const bool header = frameAnalyserConfig_.isHeader();
  const bool onlyMeasured = frameAnalyserConfig_.isOnlyMeasured();
  if (reportFile_.empty()) {
    writeReport(std::cout, frameResults, badFrames, header, onlyMeasured);
    std::cout.flush();
    return std::cout ? 0 : -1;
  }
  // A report that did not reach its file is an error, never a silent success.
  std::ofstream out(reportFile_.c_str(), std::ios::out | std::ios::trunc);
  if (out.is_open()) {
    writeReport(out, frameResults, badFrames, header, onlyMeasured);
    // Pushes buffered text out now, so that a full disk, for example, shows in the stream state
    // tested next.
    out.flush();
  }
  const bool written = out.is_open() && out.good();
  out.close();
  // close() can fail as well and then sets the fail bit, so the state is tested again after it.
  if (!written || out.fail()) {
    ZEL_LOG_ERROR("Error when writing %s", reportFile_.c_str());
    return -1;
  }
  return 0;
}
