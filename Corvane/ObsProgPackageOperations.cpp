// The five operations of a package, its store into the package directory and its
// media_files rows, and the dispatch and the store-and-close of the program.
#include <sys/stat.h>
#include <sys/utsname.h>

#include <iomanip>
#include <iostream>

#include "ObsProgPackageSyb.h"

namespace {

// Gives the local host's name for the media request, or an empty string when uname fails.
std::string nodeName() {
  struct utsname names;
  return ::uname(&names) == 0 ? names.nodename : "";
}

// True for files and directories alike. A path that stat cannot reach, for instance for lack of
// permission, counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Package "night1" with request 42 below "/stage" gives "/stage/42.night1". The id must be that of
// a registered request; callers pass it in because it comes from different places in the modes.
template <class OBSERVATION, class STORAGE>
std::string ObsProgPackage<OBSERVATION, STORAGE>::packageDirectory(int32_t id) const {
  return stagingArea_ + "/" + std::to_string(id) + "." + packageName_;
}

// Runs the operation that configure chose and returns its result unchanged. A failure is logged
// here at INFO level, as the operations log their own errors.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::execute() {
  // Points into packageName_, so an operation must not change that string before the closing log
  // line.
  const char* name = packageName_.c_str();
  int result;
  switch (operationToBePerformed_) {
    case FETCH:
      result = fetchData();
      if (result == 0) {
        ZEL_LOG_INFO("fetch data on package %s completed", name);
      } else {
        ZEL_LOG_INFO("fetch data on package %s failed", name);
      }
      return result;
    case ADD:
      result = addFile();
      if (result == 0) {
        ZEL_LOG_INFO("Add files to package %s completed", name);
      } else {
        ZEL_LOG_INFO("Add files to package %s failed", name);
      }
      return result;
    case SUSPEND:
      result = suspendFile();
      if (result == 0) {
        ZEL_LOG_INFO("Suspend file from package %s completed", name);
      } else {
        ZEL_LOG_INFO("Suspend file from package %s failed", name);
      }
      return result;
    case RESTORE:
      result = restoreFile();
      if (result == 0) {
        ZEL_LOG_INFO("Restore file in package %s completed", name);
      } else {
        ZEL_LOG_INFO("Restore file in package %s failed", name);
      }
      return result;
    case CONTENT:
      result = listContent();
      if (result == 0) {
        ZEL_LOG_INFO("List content of package %s completed", name);
      } else {
        ZEL_LOG_INFO("List content of package %s failed", name);
      }
      return result;
    // Covers NOTHING, which configure sets after printing the version or the help.
    default:
      return 0;
  }
}

template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::terminate() {
  // Without a request of this run (a signal before the create run registered it, or
  // in the other modes) there is no package directory to store into: storing would
  // make a "0.<name>" directory and media_files rows of request 0.
  const int stored = mediaRequest_.mediaRequestId_ > 0 ? storePackage() : 0;
  // The request is closed even when storing failed, and the two results are joined afterwards.
  const int closed = STORAGE(connAlias_).closeMediaInsert(mediaRequest_);
  // The bitwise or keeps a failure of either step: 0 | -1 is -1, and 0 | 0 is 0.
  const int status = stored | closed;
  if (status == -1) ZEL_LOG_ERROR("Terminate for package %s failed", packageName_.c_str());
  return status;
}

// Registers the request, then repeats passes over the programmes until the end time has gone by,
// and closes the request. Failures inside a pass are remembered in failed and do not stop the
// others.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::fetchData() {
  int failed = 0;
  // With the times reversed the request is still registered and closed, but no pass runs and the
  // result is -1.
  const bool beyond = startTime_ > endTime_;
  if (beyond) {
    ZEL_LOG_ERROR("Start time beyond end time");
    failed = -1;
  }
  mediaRequest_ = Media(packageName_, mediaType_, numCopies_, nodeName());
  STORAGE storage(connAlias_);
  int result;
  // Must precede the passes: storePackage builds the directory name from the request's id.
  if (storage.insertMedia(mediaRequest_) != 0) {
    ZEL_LOG_ERROR("insertion of media request associated to %s failed", packageName_.c_str());
    result = -1;
  } else {
    PackerStop::safePoint();
    while (!beyond) {
      for (auto& prog : progSet_) {
        // Read anew for each programme, because the store at the end of the previous turn may have
        // added rows. A file recorded there is then known as already retrieved.
        std::vector<MediaFile> previous;
        Media scratch;
        const int found = storage.findMediaFiles(packageName_, scratch, previous);
        if (found == 0) {
          ZEL_LOG_INFO("No files previously retrieved");
        } else if (found < 0) {
          ZEL_LOG_ERROR("Find previous files failed for %s", packageName_.c_str());
        }
        PackerStop::safePoint();
        if (prog->fetchData(startTime_, startTimeOffset_, endTime_, endTimeOffset_, previous,
                            reducedFilesLocations_) != 0)
          failed = -1;
        // Goes through the whole package, not just this programme. Programmes whose rows were
        // inserted have empty sets by then and cost little. Storing at each turn also keeps what
        // was fetched if a later programme fails.
        if (storePackage() != 0) failed = -1;
        PackerStop::safePoint();
      }
      // The test follows the pass, so a period already over gets exactly one. With an end time of
      // 60000.5, a pass finishing at 60000.2 is followed by a wait and another pass, one finishing
      // at 60000.6 ends the loop.
      if (!(endTime_ > TimeStamp().mjd())) break;
      PackerStop::sleepFor(wait_);
    }
    // Joins the results bitwise, so a -1 from a pass survives a successful close.
    result = storage.closeMediaInsert(mediaRequest_) | failed;
  }
  std::cout << "fetch data on package " << packageName_ << " completed" << std::endl;
  return result;
}

template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::copyAdditional(const std::string& destHost,
                                                         const std::string& directory,
                                                         std::set<RawDataProduct>::iterator file) {
  // Counts a file copied by an earlier call whose row could not be inserted, without copying it or
  // prefixing its name again.
  if (file->magDiskFile_.status_ == CorvaneDef::FILE_RETRIEVED) return 1;
  const int copied = CorvaneCopy::copyFile(destHost, directory, file);
  // The name becomes the path below the package directory, as in storeData but without programme
  // and night.
  if (copied == 0) file->magDiskFile_.fname_ = file->dpCat_ + "/" + file->magDiskFile_.fname_;
  PackerStop::safePoint();
  // 1 or 0, so that callers can add up the results.
  return copied == 0 ? 1 : 0;
}

// Copies what is pending and records it. The first failure does not end the work: the other
// programmes, the additional files and the database rows are still handled, and -1 is returned at
// the end.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::storePackage() {
  const std::string directory = packageDirectory(mediaRequest_.mediaRequestId_);
  bool failed = false;
  for (auto& prog : progSet_)
    if (prog->storeData(mediaRequest_.host_, directory) != 0) failed = true;
  size_t stored = 0;
  for (auto it = dataFileSet_.begin(); it != dataFileSet_.end(); ++it)
    stored += copyAdditional(mediaRequest_.host_, directory, it);
  if (stored != dataFileSet_.size()) {
    ZEL_LOG_ERROR("Only a part of the additional files have been copied");
    failed = true;
  }
  // The update stands first in the condition so that it runs even when a copy failed; the files
  // that did arrive then get their rows.
  if (updatePackageDB(mediaRequest_) != 0 || failed) {
    ZEL_LOG_ERROR("package %s storage failed", packageName_.c_str());
    return -1;
  }
  ZEL_LOG_INFO("package %s storage successful", packageName_.c_str());
  return 0;
}

// Records the programmes' files first and then the additional ones. Each part empties its set
// after a successful insertion, which keeps a later call from inserting the same rows twice.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::updatePackageDB(Media& media) {
  bool failed = false;
  for (auto& prog : progSet_)
    if (prog->updateProgDB(media) != 0) failed = true;
  if (!dataFileSet_.empty()) {
    STORAGE storage(connAlias_);
    std::vector<MediaFile> files;
    for (const RawDataProduct& product : dataFileSet_) {
      const MagDiskFile& file = product.magDiskFile_;
      if (file.status_ != CorvaneDef::FILE_RETRIEVED) continue;
      // Additional files give fsize_ for both sizes, where the programmes' files carry a separate
      // uncompressed size.
      files.emplace_back(product.dpId_, file.fname_, file.fsize_, file.fsize_,
                         CorvaneDef::NO_COMPRESSION_FLAG, CorvaneDef::FILE_RETRIEVED);
    }
    // A set without one newly copied file counts as a failure, and so does a failed insertion. In
    // both cases dataFileSet_ is kept.
    if (files.empty() || storage.insertMediaFiles(media, files) != 0) {
      ZEL_LOG_ERROR("Files insertion failed for additional files");
      failed = true;
    } else {
      ZEL_LOG_INFO("Files insertion succeeded for additional files");
      dataFileSet_.clear();
    }
  }
  if (failed) {
    ZEL_LOG_ERROR("Database update failed for package %s", packageName_.c_str());
    return -1;
  }
  ZEL_LOG_INFO("Database update suceeded for package %s", packageName_.c_str());
  return 0;
}

// Copies the selected files into a package that already has a request. One copied file is enough
// to go on to the database, whose result is then returned; with none copied the result is -1.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::addFile() {
  int result = -1;
  Media media;
  // An unknown package and a failed query end in the same message and result. The host and the id
  // for the copy come from the request found here, not from mediaRequest_.
  if (STORAGE(connAlias_).findMedia(packageName_, media) <= 0) {
    ZEL_LOG_ERROR("Package %s does not exist", packageName_.c_str());
  } else {
    const std::string directory = packageDirectory(media.mediaRequestId_);
    int copied = 0;
    for (auto it = dataFileSet_.begin(); it != dataFileSet_.end(); ++it)
      copied += copyAdditional(media.host_, directory, it);
    if (copied == 0) {
      ZEL_LOG_ERROR("No file has been copied");
    } else {
      ZEL_LOG_INFO("%d files on %d have been copied", copied,
                   static_cast<int>(dataFileSet_.size()));
      result = updatePackageDB(media);
    }
  }
  std::cout << "Add Files to package " << packageName_ << " completed" << std::endl;
  return result;
}

// Does the work of suspendFile and restoreFile. Files are handled one by one, and a failure only
// skips that file: with three selected and one changed the result is 0, with none changed it is
// -1.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::changeStatus(bool suspend) {
  STORAGE storage(connAlias_);
  const std::string directory = packageDirectory(packageId_);
  int count = 0;
  for (const RawDataProduct& file : dataFileSet_) {
    const std::string path = directory + "/" + file.magDiskFile_.fname_;
    // The check looks at the local file system, so it finds files only where the staging area is
    // reachable on this host. A file missing there keeps its status in the database.
    if (!exists(path)) {
      ZEL_LOG_ERROR("File %s does not exist on local host", path.c_str());
      continue;
    }
    const int changed = suspend ? storage.suspendFile(packageName_, file.dpId_)
                                : storage.restoreFile(packageName_, file.dpId_);
    // Zero and negative results are both taken as not changed.
    if (changed < 1) {
      if (suspend) {
        ZEL_LOG_ERROR("%s file not suspended", path.c_str());
      } else {
        ZEL_LOG_ERROR("%s file not restored", path.c_str());
      }
    } else {
      if (suspend) {
        ZEL_LOG_INFO("%s file successfully suspended", path.c_str());
      } else {
        ZEL_LOG_INFO("%s file successfully restored", path.c_str());
      }
      ++count;
    }
    PackerStop::safePoint();
  }
  const int total = static_cast<int>(dataFileSet_.size());
  int result = -1;
  if (count > 0) {
    if (suspend) {
      ZEL_LOG_INFO("%d files on %d have been suspended", count, total);
    } else {
      ZEL_LOG_INFO("%d files on %d have been restored", count, total);
    }
    result = 0;
  } else if (suspend) {
    ZEL_LOG_ERROR("No file has been suspended");
  } else {
    ZEL_LOG_ERROR("No file has been restored");
  }
  std::cout << (suspend ? "Suspend Files from package " : "Restore Files from package ")
            << packageName_ << " completed" << std::endl;
  return result;
}

template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::suspendFile() {
  return changeStatus(true);
}

template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::restoreFile() {
  return changeStatus(false);
}

// Lists the recorded files with their status and whether they are on disk. A package without files
// gives the headings alone, and the result is 0 either way.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::listContent() {
  std::vector<MediaFile> files;
  Media media;
  STORAGE(connAlias_).findMediaFiles(packageName_, media, files);
  const std::string directory = packageDirectory(packageId_);
  const std::string stars(80, '*');
  std::cout << "\n" << stars << "\n" << std::left;
  // The widths add up to the 80 stars: 59 + 8 + 13. setw applies to one field only and is
  // repeated, while std::left stays in force.
  std::cout << std::setw(59) << "File" << std::setw(8) << "Status" << std::setw(13) << "Available"
            << "\n"
            << stars << "\n";
  for (const MediaFile& file : files) {
    // Shows the bare name, but the test for presence needs the full path below the package
    // directory. A longer name is not cut and shifts its columns.
    std::cout << std::setw(59) << CorvaneDef::basename(file.fileName_) << std::setw(8)
              << std::string(1, file.status_ ? file.status_ : ' ') << std::setw(13)
              << (exists(directory + "/" + file.fileName_) ? "1" : "0") << "\n";
  }
  std::cout << "List content from package " << packageName_ << " completed" << std::endl;
  return 0;
}

// As in the configuration source, a member defined here needs its line to be linked from other
// units.
template int ObsProgPackageSyb::execute();
template int ObsProgPackageSyb::terminate();
template int ObsProgPackageSyb::fetchData();
template int ObsProgPackageSyb::storePackage();
template int ObsProgPackageSyb::updatePackageDB(Media&);
template int ObsProgPackageSyb::addFile();
template int ObsProgPackageSyb::suspendFile();
template int ObsProgPackageSyb::restoreFile();
template int ObsProgPackageSyb::listContent();
// Private members may be named in an explicit instantiation; callers in other sources of the class
// can then link to them.
template std::string ObsProgPackageSyb::packageDirectory(int32_t) const;
template int ObsProgPackageSyb::copyAdditional(const std::string&, const std::string&,
                                               std::set<RawDataProduct>::iterator);
template int ObsProgPackageSyb::changeStatus(bool);
