/*
 * Finds and stores archive copies by walking the directory tree afresh on each request. copiesOf
 * does the walk for one file id and takes no lock itself; find and all call it while holding the
 * mutex, and store holds the same mutex while it replaces a copy. The mutex is not recursive, so
 * latestVersion, which goes through find, must not be called with it held.
 */
#include "ArchiveStore.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool parseVersion(const std::string& text, int& version) {
  // Nine digits at most keep the value within a 32-bit int. "007" is read as 7, while "0", "-1"
  // and "1a" are refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  version = std::atoi(text.c_str());
  return version > 0;
}

// The file system lists entries in no fixed order, so sorting is what makes the choice of disk and
// file repeatable. A missing directory gives an empty list, not an exception.
std::vector<std::string> sortedEntries(const fs::path& dir, bool directories) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) != directories) continue;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') continue;  // partial files and private entries
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

ArchiveStore::ArchiveStore(const std::string& root) : root_(root) {}

// The caller must hold the mutex. Copies come ordered by disk, then by version as text, so "10"
// precedes "2" and the last one is not necessarily the highest.
std::vector<StoredFile> ArchiveStore::copiesOf(const std::string& fileId) const {
  std::vector<StoredFile> copies;
  for (const std::string& disk : sortedEntries(root_, true)) {
    const fs::path fileDir = fs::path(root_) / disk / fileId;
    for (const std::string& versionText : sortedEntries(fileDir, true)) {
      int version = 0;
      if (!parseVersion(versionText, version)) continue;
      const std::vector<std::string> files = sortedEntries(fileDir / versionText, false);
      // A version directory with no visible file, such as one whose first write was cut short, is
      // not a copy.
      if (files.empty()) continue;
      StoredFile copy;
      copy.diskId = disk;
      copy.fileId = fileId;
      copy.version = version;
      copy.fileName = files.front();
      copy.path = (fileDir / versionText / files.front()).string();
      std::error_code ec;
      copy.size = fs::file_size(copy.path, ec);
      copies.push_back(copy);
    }
  }
  return copies;
}

std::optional<StoredFile> ArchiveStore::find(const std::string& fileId, int version,
                                             const std::string& diskId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<StoredFile> best;
  for (const StoredFile& copy : copiesOf(fileId)) {
    if (!diskId.empty() && copy.diskId != diskId) continue;
    if (version > 0 && copy.version != version) continue;
    // The strict comparison keeps the first copy on a tie: with version 3 on disks "a" and "b",
    // the one on "a" is returned.
    if (!best || copy.version > best->version) best = copy;
  }
  return best;
}

int ArchiveStore::latestVersion(const std::string& fileId) const {
  const std::optional<StoredFile> latest = find(fileId, 0, std::string());
  // 0 can stand for "none held" because parseVersion accepts only positive versions.
  return latest ? latest->version : 0;
}

std::vector<StoredFile> ArchiveStore::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> fileIds;
  for (const std::string& disk : sortedEntries(root_, true)) {
    for (const std::string& fileId : sortedEntries(fs::path(root_) / disk, true))
      fileIds.push_back(fileId);
  }
  std::sort(fileIds.begin(), fileIds.end());
  // An id held on two disks was collected twice, and copiesOf already covers all disks, so a
  // repeat would list its copies twice. unique drops only neighbours, hence the sort before it.
  fileIds.erase(std::unique(fileIds.begin(), fileIds.end()), fileIds.end());
  std::vector<StoredFile> files;
  for (const std::string& fileId : fileIds) {
    for (const StoredFile& copy : copiesOf(fileId)) files.push_back(copy);
  }
  return files;
}

StoredFile ArchiveStore::store(const std::string& diskId, const std::string& fileId, int version,
                               const std::string& fileName, const std::string& content) {
  std::lock_guard<std::mutex> lock(mutex_);
  const fs::path dir = fs::path(root_) / diskId / fileId / std::to_string(version);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  // The leading dot hides the unfinished file from sortedEntries, and the shared directory keeps
  // the rename within one file system.
  const fs::path partial = dir / ("." + fileName + ".part");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the last buffered bytes, so the test below also catches an error that shows
    // only then.
    out.close();
    if (!out) {
      fs::remove(partial, ec);
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  // A copy holds one file: an earlier one of another name goes.
  for (const std::string& old : sortedEntries(dir, false)) {
    // This comes after the new content is completely written, so a failed write leaves the earlier
    // file alone. A file of the same name is left for the rename to replace.
    if (old != fileName) fs::remove(dir / old, ec);
  }
  fs::rename(partial, dir / fileName, ec);
  if (ec) {
    fs::remove(partial, ec);
    throw std::runtime_error("cannot store " + (dir / fileName).string());
  }
  StoredFile stored;
  stored.diskId = diskId;
  stored.fileId = fileId;
  stored.version = version;
  stored.fileName = fileName;
  stored.path = (dir / fileName).string();
  stored.size = content.size();
  return stored;
}
