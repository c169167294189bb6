// The set-ups of the five modes: the request checked against the staging area and
// the media request tables, and the fields the operation needs filled.
#include <sys/stat.h>

#include <iostream>

#include "ObsProgFactory.h"
#include "ObsProgPackageSyb.h"

namespace {

// Days of MJD arithmetic: a bare start date begins the window at 18:00 of that date,
// and calibrations are searched from 06:00 before it to 12:00 after the end.
const double H_18 = 0.75;
// Fractions of a day: -6/24 here and 12/24 below.
const double H_MINUS_6 = -0.25;
const double H_12 = 0.5;
const double ONE_DAY = 1.0;
const double DAY_AFTER_AT_18H = 1.75;
// In seconds, whereas the "wait" option is given in minutes.
const int DEFAULT_PERIOD = 600;
const char DISK_SEPARATOR = ':';

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks for type as a whole word in a list separated by blanks. For "CD DVD" and "DVD", the first
// word ends at 2 and differs; the next starts at 3, has no blank after it, ends at the list size 6
// and matches. "DV" matches neither, and an empty list accepts nothing.
bool knownMediaType(const std::string& list, const std::string& type) {
  size_t start = 0;
  while (start < list.size()) {
    size_t blank = list.find(' ', start);
    if (blank == std::string::npos) blank = list.size();
    if (list.compare(start, blank - start, type) == 0 && blank - start == type.size()) return true;
    start = blank + 1;
  }
  return false;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result is never empty.
std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return pieces;
    start = comma + 1;
  }
}

}  // namespace

// Splits at the first colon, so "host:/data/a:b" means path "/data/a:b" on "host". A local path
// that contains a colon is therefore taken as remote. A local file that is refused is only logged,
// since the result is not passed on.
template <class OBSERVATION, class STORAGE>
void ObsProgPackage<OBSERVATION, STORAGE>::insertFileArgument(
    const std::string& argument, const std::vector<MediaFile>& packageFiles) {
  const size_t colon = argument.find(DISK_SEPARATOR);
  if (colon == std::string::npos) {
    insertLocalDirectory(argument, packageFiles);
  } else {
    insertRemoteDirectory(argument.substr(0, colon), argument.substr(colon + 1), packageFiles);
  }
}

// The staging area, media type, package name and start time must be set beforehand. Only the first
// two checks can make the set-up fail; missing or unusable options fall back to defaults. Call it
// once per object, since a bare start date is shifted in place and a second call would shift it
// again.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::setUpCreate(const std::string& listOfMediaType,
                                                      const std::vector<std::string>& progList,
                                                      bool utcTimeFlag) {
  const PackageConfig& config = packageConfig_;
  int result = 0;
  if (!isDirectory(stagingArea_)) {
    const std::string text = stagingArea_ + " does not exist";
    std::cout << text << std::endl;
    ZEL_LOG_ERROR("%s", text.c_str());
    // The method carries on after a failed check, so one run reports both a bad staging area and a
    // bad media type.
    result = -1;
  }
  if (!knownMediaType(listOfMediaType, mediaType_)) {
    const std::string text = "Media type no correct. Please choose among : " + listOfMediaType;
    std::cout << text << std::endl;
    ZEL_LOG_ERROR("%s", text.c_str());
    result = -1;
  }
  std::string locations;
  // Optional: without it reducedFilesLocations_ stays as it was.
  if (config.getString("reduceddatalocation", locations) == 0)
    reducedFilesLocations_ = splitAtCommas(locations);
  for (const std::string& runId : progList) {
    ZEL_LOG_DEBUG("Prog %s has been registered", runId.c_str());
    progSet_.emplace_back(ObsProgFactory<OBSERVATION, STORAGE>::getObsProg(
        ObsProgFactory<OBSERVATION, STORAGE>::GenObsProgCId, connAlias_, runId));
  }
  // A bare start date of MJD 60000 becomes 60000.75. This has to precede the end time default
  // below, which is counted from the shifted start.
  if (!utcTimeFlag) {
    startTime_ += H_18;
    startTimeOffset_ = H_MINUS_6;
    endTimeOffset_ = H_12;
  } else {
    startTimeOffset_ = 0.0;
    endTimeOffset_ = 0.0;
  }
  // Filled with the files the package already holds, against which the "file" options are checked
  // further down.
  std::vector<MediaFile> previous;
  Media media;
  if (STORAGE(connAlias_).findMediaFiles(packageName_, media, previous) > 0) {
    ZEL_LOG_INFO("Some files have already been retrieved for %s", packageName_.c_str());
  } else {
    ZEL_LOG_INFO("No files previously retrieved for %s", packageName_.c_str());
  }
  PackerStop::safePoint();
  bool endUtc = false;
  // The end time's own form decides its shift and offset, whatever the form of the start. Without
  // a usable end time, endTimeOffset_ keeps the value chosen above from the start's form.
  if (config.getTime("endtime", endTime_, endUtc) != 0) {
    endTime_ = startTime_ + ONE_DAY;
    ZEL_LOG_WARN("No end time, set by default to start date + one day");
  } else if (!endUtc) {
    endTime_ += DAY_AFTER_AT_18H;
    endTimeOffset_ = H_12;
  } else {
    endTimeOffset_ = 0.0;
  }
  ZEL_LOG_DEBUG("Start time : %f , End Time : %f", startTime_, endTime_);
  int copies = 0;
  // Zero copies is accepted; only a missing, unreadable or negative number gives 1.
  if (config.getInt("num_copies", copies) != 0 || copies < 0) {
    numCopies_ = 1;
    ZEL_LOG_WARN("Number of copies set to default value 1");
  } else {
    numCopies_ = copies;
  }
  std::vector<std::string> files;
  if (config.getString("file", files) == 0)
    for (const std::string& file : files) insertFileArgument(file, previous);
  int minutes = 0;
  if (config.getInt("wait", minutes) != 0 || minutes < 0) {
    wait_ = DEFAULT_PERIOD;
    ZEL_LOG_WARN("Wait period set to default : %d s", DEFAULT_PERIOD);
  } else {
    // Stored in seconds: "5" becomes 300, and "0" is kept as no wait.
    wait_ = minutes * 60;
  }
  if (result == 0) {
    ZEL_LOG_INFO("Configuration successful to fetch data");
  } else {
    ZEL_LOG_ERROR("Configuration failed to fetch data");
  }
  return result;
}

// Only a package that is already registered can be added to.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::setUpAdd(const std::vector<std::string>& fileList) {
  Media media;
  if (STORAGE(connAlias_).findMedia(packageName_, media) <= 0) {
    ZEL_LOG_ERROR("package %s does not exist", packageName_.c_str());
    ZEL_LOG_ERROR("Configuration failed to add files");
    return -1;
  }
  // With an empty list the already-in-package test of the insert methods never rejects a file
  // here.
  const std::vector<MediaFile> none;
  for (const std::string& argument : fileList) insertFileArgument(argument, none);
  ZEL_LOG_INFO("Configuration successful to add files");
  return 0;
}

// The suspend flag selects nothing but the log texts; both operations choose their files in the
// same way.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::setUpSuspendOrRestore(
    const std::vector<std::string>& fileList, bool suspend) {
  std::vector<MediaFile> files;
  Media media;
  // A count of zero ends here as well, so a package without files is reported like an unknown one.
  if (STORAGE(connAlias_).findMediaFiles(packageName_, media, files) <= 0) {
    ZEL_LOG_ERROR("package %s does not exist", packageName_.c_str());
    if (suspend) {
      ZEL_LOG_ERROR("Configuration failed to suspend files");
    } else {
      ZEL_LOG_ERROR("Configuration failed to restore files");
    }
    return -1;
  }
  packageId_ = media.mediaRequestId_;
  for (const std::string& argument : fileList) findFilesToHandle(argument, files);
  // Arguments without a match are logged one by one; the set-up fails only when the file set is
  // still empty after the last of them.
  if (dataFileSet_.empty()) {
    if (suspend) {
      ZEL_LOG_ERROR("Configuration failed to suspend files");
    } else {
      ZEL_LOG_ERROR("Configuration failed to restore files");
    }
    return -1;
  }
  if (suspend) {
    ZEL_LOG_INFO("Configuration successful to suspend files");
  } else {
    ZEL_LOG_INFO("Configuration successful to restore files");
  }
  return 0;
}

// Only packageId_ is kept for the operation; the file list serves for the count and is then
// dropped.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::setUpContent() {
  std::vector<MediaFile> files;
  Media media;
  if (STORAGE(connAlias_).findMediaFiles(packageName_, media, files) <= 0) {
    ZEL_LOG_ERROR("package %s does not exist", packageName_.c_str());
    ZEL_LOG_ERROR("Configuration failed to list files");
    return -1;
  }
  packageId_ = media.mediaRequestId_;
  ZEL_LOG_INFO("Configuration successful to list files");
  return 0;
}

// insertFileArgument and setUpSuspendOrRestore call members whose bodies are in another source
// file, so they link against the instantiations made there.
template void ObsProgPackageSyb::insertFileArgument(const std::string&,
                                                    const std::vector<MediaFile>&);
template int ObsProgPackageSyb::setUpCreate(const std::string&, const std::vector<std::string>&,
                                            bool);
template int ObsProgPackageSyb::setUpAdd(const std::vector<std::string>&);
template int ObsProgPackageSyb::setUpSuspendOrRestore(const std::vector<std::string>&, bool);
template int ObsProgPackageSyb::setUpContent();
