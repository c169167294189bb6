#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

// The file-system operations through which the scheduler records a block's progress
// (the directory its file lies in) and places retrieved frames. They keep no state
// and may run in several threads at once. All return 0 or -1 after a log line; none
// throws.
namespace Tarvex {

namespace fs = boost::filesystem;

enum FileSystemFlags {
  FS_DEFAULT_FLAGS = 0,
  FS_DIR_CREATE = 1,      // create a missing destination directory and its parents
  FS_DIR_IGNORE = 2,      // moveAllFiles: leave subdirectories where they are
  FS_FILE_OVERWRITE = 4,  // remove an existing destination file first
  FS_FILE_RENAME = 8      // keep an existing destination file, move under a unique name
};

int createDir(const fs::path& newDirPath);
int getBoostDirPath(std::string stringDirPath, fs::path& boostDirPath, int flags);
// On success newFilePath holds where the file really went.
int moveFile(const fs::path& oldFilePath, fs::path& newFilePath, const int flags);
// Into newDirPath under the file's own name; oldFilePath and newFilePath may be the
// same object, so that a caller follows its file.
int moveFile(const fs::path& oldFilePath, const fs::path& newDirPath, fs::path& newFilePath,
             const int flags);
int moveAllFiles(const fs::path& oldDirPath, const fs::path& newDirPath, const int flags);
// Puts the file at newFilePath as well: a hard link, or a copy across file systems.
// Missing directories are created and a file already there is replaced; the new name
// appears only complete (made under a temporary name beside it, then renamed).
int shareFile(const fs::path& filePath, const fs::path& newFilePath);
// The calling thread's system handle as an unsigned decimal number.
std::string threadIDString();

}  // namespace Tarvex
