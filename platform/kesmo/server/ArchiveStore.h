#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One stored copy: root/<disk id>/<file id>/<version>/<file name>.
struct StoredFile {
  std::string diskId;
  std::string fileId;
  int version = 0;
  std::string fileName;  // ends in ".Z" when the archive keeps the file compressed
  std::string path;
  std::uintmax_t size = 0;
};

// The archive server's files, kept in a directory tree that tests may also fill by
// hand; every lookup reads the tree, so nothing is cached.
class ArchiveStore {
 public:
  explicit ArchiveStore(const std::string& root);

  // version <= 0: the highest version; diskId empty: any disk (the first by name
  // among those holding the chosen version).
  std::optional<StoredFile> find(const std::string& fileId, int version,
                                 const std::string& diskId) const;
  std::vector<StoredFile> all() const;
  int latestVersion(const std::string& fileId) const;

  // Stores content as the given copy, replacing an earlier file of that copy; the file
  // appears under its final name only when complete. Throws std::runtime_error.
  StoredFile store(const std::string& diskId, const std::string& fileId, int version,
                   const std::string& fileName, const std::string& content);

  const std::string& root() const { return root_; }

 private:
  std::vector<StoredFile> copiesOf(const std::string& fileId) const;

  std::string root_;
  mutable std::mutex mutex_;  // one writer at a time, and no reader sees a half-replaced copy
};
