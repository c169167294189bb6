// Turns the file arguments of the command line into entries of the package's file
// set: additional files (local or remote) and, for suspend and restore, files that
// the package already holds.
#include <dirent.h>
#include <sys/stat.h>

#include "ObsProgPackageSyb.h"
#include "RemoteFileListRetriever.h"

namespace {

// MISSING stands for every failed stat, so a path that exists but cannot be examined counts as
// missing too. Links are followed: one that points to a directory is a DIRECTORY.
enum class Kind { MISSING, DIRECTORY, OTHER };

Kind kindOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Kind::MISSING;
  return S_ISDIR(st.st_mode) ? Kind::DIRECTORY : Kind::OTHER;
}

// The entries of a directory as paths, in the order the file system lists them.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> paths;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return paths;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    // The two self-references are dropped because the callers recurse into each directory entry,
    // and following them would never end.
    if (name != "." && name != "..") paths.push_back(dir + "/" + name);
  }
  ::closedir(d);
  return paths;
}

// The text may match anywhere in a stored name, so "cal.fits" is found in "disk1/mycal.fits" as
// well as in "disk1/cal.fits".
bool namedInPackage(const std::vector<MediaFile>& packageFiles, const std::string& text) {
  for (const MediaFile& file : packageFiles)
    if (file.fileName_.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// Walks a directory depth first and inserts each file that is not yet in the package. A refused
// entry is logged and the walk goes on with the next.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::insertLocalDirectory(
    const std::string& path, const std::vector<MediaFile>& packageFiles) {
  const Kind kind = kindOf(path);
  if (kind == Kind::MISSING) {
    ZEL_LOG_ERROR("%s does not exist", path.c_str());
    return -1;
  }
  if (kind == Kind::DIRECTORY) {
    int result = 0;
    for (const std::string& entry : entriesOf(path))
      result = insertLocalDirectory(entry, packageFiles);
    return result;
  }
  const std::string base = CorvaneDef::basename(path);
  if (namedInPackage(packageFiles, base)) {
    ZEL_LOG_ERROR("File %s already in the package", path.c_str());
    return -1;
  }
  // The product is named by its basename and located by the path as given. The empty fourth
  // argument is where insertRemoteDirectory passes the host.
  dataFileSet_.insert(
      RawDataProduct(base, CorvaneDef::ADDITIONAL_FILES_CAT, CorvaneDef::MJD_OBS_ZERO, "", path));
  return 0;
}

template <class OBSERVATION, class STORAGE>
void ObsProgPackage<OBSERVATION, STORAGE>::insertRemoteDirectory(
    const std::string& host, const std::string& path, const std::vector<MediaFile>& packageFiles) {
  RemoteFileListRetriever lister;
  for (const std::string& name : lister.getFilenames(host, path)) {
    // The name is compared as the lister returned it; the basename is taken only for the product's
    // first field.
    if (namedInPackage(packageFiles, name)) {
      ZEL_LOG_ERROR("file %s already in the package", name.c_str());
      continue;
    }
    dataFileSet_.insert(RawDataProduct(CorvaneDef::basename(name), CorvaneDef::ADDITIONAL_FILES_CAT,
                                       CorvaneDef::MJD_OBS_ZERO, host, name));
  }
}

// Matches an argument against the files the package holds. The path need not exist locally: only a
// local directory is expanded, and whatever else is given is used as text to search for.
template <class OBSERVATION, class STORAGE>
int ObsProgPackage<OBSERVATION, STORAGE>::findFilesToHandle(
    const std::string& path, const std::vector<MediaFile>& packageFiles) {
  if (kindOf(path) == Kind::DIRECTORY) {
    int result = 0;
    for (const std::string& entry : entriesOf(path))
      result = findFilesToHandle(entry, packageFiles);
    return result;
  }
  const std::string& additional = CorvaneDef::ADDITIONAL_FILES_CAT;
  const bool isAdditional = path.find(additional) != std::string::npos;
  // A path that contains the additional-files category is searched for whole. Other paths are
  // reduced to their basename, and stored names of that category are then passed over, so a
  // product and an additional file with the same basename stay apart.
  const std::string search = isAdditional ? path : CorvaneDef::basename(path);
  for (const MediaFile& file : packageFiles) {
    if (file.fileName_.find(search) == std::string::npos) continue;
    if (!isAdditional && file.fileName_.find(additional) != std::string::npos) continue;
    dataFileSet_.insert(RawDataProduct(isAdditional ? CorvaneDef::basename(path) : file.fileId_,
                                       isAdditional ? additional : std::string(),
                                       CorvaneDef::MJD_OBS_ZERO, "", file.fileName_));
    // The first match in list order wins, so one argument that is not a directory selects at most
    // one stored file.
    return 0;
  }
  ZEL_LOG_ERROR("File %s does not exist in the package", path.c_str());
  return -1;
}

// The member bodies are in this source file, so other sources can link to them only through these
// explicit instantiations. A changed signature must be changed here too.
template int ObsProgPackageSyb::insertLocalDirectory(const std::string&,
                                                     const std::vector<MediaFile>&);
template void ObsProgPackageSyb::insertRemoteDirectory(const std::string&, const std::string&,
                                                       const std::vector<MediaFile>&);
template int ObsProgPackageSyb::findFilesToHandle(const std::string&,
                                                  const std::vector<MediaFile>&);
