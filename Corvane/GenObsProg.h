// A general programme: its science frames in the window, the calibrations of the
// instruments they used (or, without science frames, those filed under the
// programme), and the reduced files made from them.
#pragma once

#include <cmath>

#include "ObsProg.h"
#include "ReducedDataService.h"

template <class OBSERVATION, class STORAGE>
class GenObsProg : public ObsProg<STORAGE> {
 public:
  GenObsProg(std::string progId, std::string connAlias)
      : ObsProg<STORAGE>(std::move(progId), std::move(connAlias)) {}
  GenObsProg(const GenObsProg&) = default;
  ~GenObsProg() override = default;

  int fetchData(double startTime, double startTimeAdjustment, double endTime,
                double endTimeAdjustment, const std::vector<MediaFile>& previousFiles,
                std::vector<std::string> reducedLocations) override;
  ObsProg<STORAGE>* clone() const override { return new GenObsProg(*this); }

  // Instruments of the set in set order, comma-separated; one whose id the list
  // already contains as a substring is not appended again.
  static std::string instrumentList(const std::set<RawDataProduct>& products);
};

template <class OBSERVATION, class STORAGE>
std::string GenObsProg<OBSERVATION, STORAGE>::instrumentList(
    const std::set<RawDataProduct>& products) {
  std::string list;
  for (const RawDataProduct& product : products) {
    if (list.find(product.insId_) != std::string::npos) continue;
    list += (list.empty() ? "" : ",") + product.insId_;
  }
  return list;
}

template <class OBSERVATION, class STORAGE>
int GenObsProg<OBSERVATION, STORAGE>::fetchData(double startTime, double startTimeAdjustment,
                                                double endTime, double endTimeAdjustment,
                                                const std::vector<MediaFile>& previousFiles,
                                                std::vector<std::string> reducedLocations) {
  const std::string& progId = this->progId_;
  OBSERVATION observations(this->connAlias_);
  std::set<RawDataProduct> working;
  double start = startTime;
  double end = endTime;
  const int science = observations.findScienceFiles(progId, start, end, working);
  PackerStop::safePoint();
  if (science >= 0) {
    double smallest = working.empty() ? 0.0 : working.begin()->mjdObs_;
    double largest = smallest;
    for (const RawDataProduct& product : working) {
      if (product.mjdObs_ < smallest) smallest = product.mjdObs_;
      if (product.mjdObs_ > largest) largest = product.mjdObs_;
    }
    const std::string instruments = instrumentList(working);
    if (instruments.empty()) {
      start += startTimeAdjustment;
      end += endTimeAdjustment;
      observations.findCalibFiles(progId, start, end, working);
    } else {
      if (std::fabs(startTimeAdjustment) > CorvaneDef::ONE_MS)
        start = smallest + startTimeAdjustment;
      if (std::fabs(endTimeAdjustment) > CorvaneDef::ONE_MS) end = largest + endTimeAdjustment;
      observations.findCalibFilesByInst(instruments, start, end, working);
    }
    PackerStop::safePoint();
  }
  ReducedDataService().findReducedFiles(progId, start, end, working, reducedLocations);
  PackerStop::safePoint();
  for (const MediaFile& previous : previousFiles) {
    auto it = working.find(RawDataProduct(previous.fileId_));
    if (it == working.end()) continue;
    ZEL_LOG_DEBUG("File %s already retrieved", it->dpId_.c_str());
    working.erase(it);
  }
  if (!working.empty()) {
    ZEL_LOG_INFO("Files retrieval succeeded for %s", progId.c_str());
    this->dataFileSet_ = working;
    return 0;
  }
  // The service has logged why the search failed; nothing found is then no success.
  if (science < 0) return -1;
  ZEL_LOG_INFO("Files already retrieved for %s", progId.c_str());
  return 0;
}
