// One package of the packer: configured from the command line, it runs one
// operation (create and fill, add, suspend, restore, list) and records the package
// as a media request. The one instance is ObsProgPackageSyb; the member functions
// are defined in the ObsProgPackage*.cpp files and instantiated there for it.
//
// Package directory below the staging area (read by the media tools through the
// media_files rows, whose filename is the path below the package directory):
//   <id>.<name>/<programme>/<night>/{SCIENCE,CALIB,PROD}/<file>
//   <id>.<name>/ADDITIONAL/<file>
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Media.h"
#include "MediaFile.h"
#include "ObsProg.h"
#include "PackageConfig.h"
#include "RawDataProduct.h"

template <class OBSERVATION, class STORAGE>
class ObsProgPackage {
 public:
  using OptionMap = std::map<std::string, PackageConfig::OptionStruct>;

  static constexpr const char* VERSION = "tolmar-1_2_9";
  static constexpr const char* DEFAULT_DB_ALIAS = "BRELREP";
  // Operation codes of operationToBePerformed_.
  enum Operation { FETCH = 0, ADD = 1, SUSPEND = 2, RESTORE = 3, CONTENT = 4, NOTHING = 5 };

  explicit ObsProgPackage(const PackageConfig& config);
  ~ObsProgPackage();
  ObsProgPackage(const ObsProgPackage&) = delete;
  ObsProgPackage& operator=(const ObsProgPackage&) = delete;

  int configure();
  int loggingConfigure(int verboseLevel, std::string loggingFile);
  int execute();
  int terminate();

  int fetchData();
  int storePackage();
  int updatePackageDB(Media& media);
  int addFile();
  int suspendFile();
  int restoreFile();
  int listContent();

  int insertLocalDirectory(const std::string& path, const std::vector<MediaFile>& packageFiles);
  void insertRemoteDirectory(const std::string& host, const std::string& path,
                             const std::vector<MediaFile>& packageFiles);
  int findFilesToHandle(const std::string& path, const std::vector<MediaFile>& packageFiles);

  // Why a package name cannot be used ("" when it can): it becomes a directory name
  // and, with "%.3d", the request's unit name format, which the media tools read to
  // 32 characters.
  static std::string packageNameProblem(const std::string& name);
  // The table of all options as the first parse gets it.
  static OptionMap allOptionTable();

  // Fields filled by configure and read by the operations (and by the tests).
  PackageConfig packageConfig_;
  int32_t operationToBePerformed_ = -1;
  std::string connAlias_;
  double startTimeOffset_ = 0.0;
  double endTimeOffset_ = 0.0;
  int32_t packageId_ = 0;
  std::string packageName_;
  std::string mediaType_;
  double startTime_ = 0.0;
  double endTime_ = 0.0;
  std::string stagingArea_;
  int32_t wait_ = 0;
  int32_t numCopies_ = 0;
  std::string srvName_, userName_, passwd_;
  std::vector<std::string> reducedFilesLocations_;
  std::vector<std::unique_ptr<ObsProg<STORAGE>>> progSet_;
  std::set<RawDataProduct> dataFileSet_;
  Media mediaRequest_;

 private:
  // The set-ups of the modes (configure's last step).
  int setUpCreate(const std::string& listOfMediaType, const std::vector<std::string>& progList,
                  bool utcTimeFlag);
  int setUpAdd(const std::vector<std::string>& fileList);
  int setUpSuspendOrRestore(const std::vector<std::string>& fileList, bool suspend);
  int setUpContent();
  // A file argument: host:path (split at the first colon) or a local path.
  void insertFileArgument(const std::string& argument, const std::vector<MediaFile>& packageFiles);
  int changeStatus(bool suspend);
  std::string packageDirectory(int32_t id) const;
  // Copies one selected additional file into the package; 1 when it is in place.
  int copyAdditional(const std::string& destHost, const std::string& directory,
                     std::set<RawDataProduct>::iterator file);
};
