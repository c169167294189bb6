// A calibration programme: the calibration frames filed under the programme id in
// the window.
#pragma once

#include "ObsProg.h"

// Runs one search for calibration files of the programme id and keeps the result in the inherited
// dataFileSet_. The window adjustments, previous files and reduced locations are ignored, so files
// delivered earlier are not filtered out. clone copies the whole programme, and the caller owns
// the copy.
template <class OBSERVATION, class STORAGE>
class CalibProg : public ObsProg<STORAGE> {
 public:
  CalibProg(std::string progId, std::string connAlias)
      : ObsProg<STORAGE>(std::move(progId), std::move(connAlias)) {}
  CalibProg(const CalibProg&) = default;
  ~CalibProg() override = default;

  int fetchData(double startTime, double /*startTimeAdjustment*/, double endTime,
                double /*endTimeAdjustment*/, const std::vector<MediaFile>& /*previousFiles*/,
                std::vector<std::string> /*reducedLocations*/) override {
    OBSERVATION observations(this->connAlias_);
    // The search works on a copy, so dataFileSet_ stays as it was unless files are found.
    std::set<RawDataProduct> working = this->dataFileSet_;
    // A count of zero is a failure too and returns -1.
    if (observations.findCalibFiles(this->progId_, startTime, endTime, working) > 0) {
      ZEL_LOG_INFO("Files retrieval succeeded for %s", this->progId_.c_str());
      this->dataFileSet_ = working;
      return 0;
    }
    ZEL_LOG_ERROR("Files retrieval failed for %s", this->progId_.c_str());
    return -1;
  }
  ObsProg<STORAGE>* clone() const override { return new CalibProg(*this); }
};
