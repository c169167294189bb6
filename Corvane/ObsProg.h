// One observation programme of a package: the files found for it and not yet
// recorded, their copy into the package directory and their media_files rows.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "CorvaneCopy.h"
#include "CorvaneDef.h"
#include "Media.h"
#include "MediaFile.h"
#include "PackerStop.h"
#include "RawDataProduct.h"
#include "TimeStamp.h"
#include "ZelLog.h"

template <class STORAGE>
class ObsProg {
 public:
  ObsProg(std::string progId, std::string connAlias)
      : progId_(std::move(progId)), connAlias_(std::move(connAlias)) {}
  ObsProg(const ObsProg&) = default;
  // The package deletes its programmes through ObsProg pointers held in progSet_, so the
  // destructor must be virtual.
  virtual ~ObsProg() = default;

  virtual int fetchData(double startTime, double startTimeAdjustment, double endTime,
                        double endTimeAdjustment, const std::vector<MediaFile>& previousFiles,
                        std::vector<std::string> reducedLocations) = 0;
  virtual int storeData(std::string destHost, std::string packageDirectory);
  virtual int updateProgDB(Media& media);
  virtual ObsProg* clone() const = 0;

  const std::string& getProgId() const { return progId_; }
  const std::string& getAlias() const { return connAlias_; }
  void setAlias(const std::string& alias) { connAlias_ = alias; }
  const std::set<RawDataProduct>& getDataFileSet() const { return dataFileSet_; }
  void setDataFileSet(const std::set<RawDataProduct>& files) { dataFileSet_ = files; }

  // The programme's directory in a package: its id without parentheses.
  static std::string directoryName(const std::string& progId) {
    // Dropping the parentheses turns "60.A-1234(B)" into "60.A-1234B".
    std::string name;
    for (char c : progId)
      if (c != '(' && c != ')') name += c;
    return name;
  }

 protected:
  std::string progId_;
  std::string connAlias_;
  std::set<RawDataProduct> dataFileSet_;
};

// A failed copy does not stop the loop: the remaining files are still tried, and the count at the
// end decides the result. An empty set gives 0, since 0 of 0 files are stored.
template <class STORAGE>
int ObsProg<STORAGE>::storeData(std::string destHost, std::string packageDirectory) {
  const std::string name = directoryName(progId_);
  const std::string progDir = packageDirectory + "/" + name;
  size_t stored = 0;
  for (auto it = dataFileSet_.begin(); it != dataFileSet_.end(); ++it) {
    MagDiskFile& file = it->magDiskFile_;
    // updateProgDB keeps the set when its insertion fails, so a later call can meet files copied
    // before. Skipping them avoids a second copy and a second prefix on fname_.
    if (file.status_ == CorvaneDef::FILE_RETRIEVED) {
      ++stored;
      continue;
    }
    const std::string night = TimeStamp(it->mjdObs_).getNight();
    // A target already present counts as stored but keeps its status: it gets no row.
    if (CorvaneCopy::copyFile(destHost, progDir + "/" + night, it) == 0) {
      // From here on fname_ is the path below the package directory, as the media_files row needs
      // it. For programme "P(1)" and category "CALIB", "a.fits" becomes "P1/", the night, then
      // "/CALIB/a.fits".
      file.fname_ = name + "/" + night + "/" + it->dpCat_ + "/" + file.fname_;
      ++stored;
    }
    // Placed after the name and the counter are updated, so that a stop here does not leave a
    // copied file with its bare name.
    PackerStop::safePoint();
  }
  if (stored != dataFileSet_.size()) {
    ZEL_LOG_ERROR("Some files have not been copied");
    return -1;
  }
  if (dataFileSet_.empty()) ZEL_LOG_INFO("No file to be stored for program %s", progId_.c_str());
  return 0;
}

// Expects storeData to have run, since it takes fname_ and status_ as that left them. An empty set
// is a success without database work.
template <class STORAGE>
int ObsProg<STORAGE>::updateProgDB(Media& media) {
  STORAGE storage(connAlias_);
  if (dataFileSet_.empty()) {
    ZEL_LOG_INFO("No file to be ingested in database for program %s", progId_.c_str());
    return 0;
  }
  std::vector<MediaFile> files;
  for (const RawDataProduct& product : dataFileSet_) {
    const MagDiskFile& file = product.magDiskFile_;
    // Leaves out files that were not copied by this run; they get no row, yet the clear at the end
    // drops them from the set as well.
    if (file.status_ != CorvaneDef::FILE_RETRIEVED) continue;
    files.emplace_back(product.dpId_, file.fname_, file.fsize_, file.uncompFSize_,
                       CorvaneDef::NO_COMPRESSION_FLAG, CorvaneDef::FILE_RETRIEVED);
  }
  if (storage.insertMediaFiles(media, files) != 0) {
    ZEL_LOG_ERROR("Media Files insertion failed for %s", progId_.c_str());
    return -1;
  }
  ZEL_LOG_INFO("Media Files insertion succeeded for %s", progId_.c_str());
  // Emptied only after the insertion succeeded; on failure the files stay for another attempt.
  dataFileSet_.clear();
  return 0;
}
