/*
 * Creates directories and moves or shares files, reporting each failure as a log line and -1. The
 * moves build on one another: moveAllFiles() lists a directory and hands each entry to the
 * moveFile() that takes a directory, which builds the target path and calls the one that does the
 * rename. That one gets its destination directory from getBoostDirPath(), which may call
 * createDir(). shareFile() takes a separate path through a temporary name, because it may have to
 * copy. Boost is called with error codes throughout, so that its failures arrive as values.
 */
#include "TarvexFileSystem.h"

#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_Thread.h>
#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <sstream>
#include <vector>

#include "TarvexFatal.h"
#include "ZelLog.h"
#include "ZelTime.h"

namespace Tarvex {

namespace {

// Spells out the signature because moveFile() is overloaded; the other overload logs nothing
// itself and fails through this one.
const char* const MOVE_FILE = "Tarvex::moveFile(const fs::path&, const fs::path&, const int)";

// UNKNOWN means the path could not be examined, for instance for lack of permission on a parent
// directory. Callers compare with the value they need, so it counts neither as a free destination
// nor as a usable source.
enum class Entry { ABSENT, PRESENT, UNKNOWN };

// Whether something (a dangling symbolic link included) stands at the path.
Entry entryAt(const fs::path& path) {
  boost::system::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // Must come before the error test: Boost also sets the error code for a missing path, which
  // would otherwise be reported as UNKNOWN.
  if (status.type() == fs::file_not_found) return Entry::ABSENT;
  if (error || status.type() == fs::status_error) return Entry::UNKNOWN;
  return Entry::PRESENT;
}

// By hand: boost 1.74's copy_file fails across file systems on some kernels, which
// is exactly where a copy is needed.
boost::system::error_code copyFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from.string().c_str(), std::ios::binary);
  if (!in.is_open())
    return boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
  std::ofstream out(to.string().c_str(), std::ios::binary | std::ios::trunc);
  if (!out.is_open())
    return boost::system::errc::make_error_code(boost::system::errc::permission_denied);
  // Inserting an empty buffer would set failbit.
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  // Buffered data may reach the disk only at close, so a full disk can show up here; the stream is
  // therefore tested after closing.
  out.close();
  if (in.bad() || !out) return boost::system::errc::make_error_code(boost::system::errc::io_error);
  return boost::system::error_code();
}

// Follows symbolic links, unlike entryAt(), so a link to a directory counts as one. A path that
// cannot be examined gives false.
bool isDirectory(const fs::path& path) {
  boost::system::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

// Works upwards by recursion: for /a/b/c with only /a present, the call for /a/b runs first and
// then c is made. Directories made before a failure stay.
int createDir(const fs::path& newDirPath) {
  const std::string dir = newDirPath.string();
  const Entry entry = entryAt(newDirPath);
  if (entry != Entry::ABSENT) {
    if (isDirectory(newDirPath)) {
      ZEL_LOG_DEBUG("Tarvex::createDir() - directory [%s] is already present.", dir.c_str());
      return 0;
    }
    ZEL_LOG_ERROR("Tarvex::createDir() - path [%s] points to a non-directory.", dir.c_str());
    return -1;
  }

  const fs::path parent = newDirPath.parent_path();
  // The parent of a bare relative name is empty, which stands for the current directory and needs
  // no creating.
  if (!parent.empty() && entryAt(parent) == Entry::ABSENT && createDir(parent) != 0) {
    ZEL_LOG_ERROR(
        "Tarvex::createDir() - could not create parent directory [%s] for new directory [%s].",
        parent.string().c_str(), dir.c_str());
    return -1;
  }
  boost::system::error_code error;
  fs::create_directory(newDirPath, error);
  // The result is judged by what stands there now. If another thread made the directory in the
  // meantime, create_directory() reports no error and this still succeeds.
  if (error || !isDirectory(newDirPath)) {
    ZEL_LOG_ERROR("Tarvex::createDir() - could not create new directory [%s].", dir.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Tarvex::createDir() - new directory [%s] successfully created.", dir.c_str());
  return 0;
}

int getBoostDirPath(std::string stringDirPath, fs::path& boostDirPath, int flags) {
  // boost 1.74 accepts every string as a path, so there is no name check to fail.
  const fs::path path(stringDirPath);
  if (entryAt(path) == Entry::ABSENT) {
    if ((flags & FS_DIR_CREATE) != 0) {
      ZEL_LOG_DEBUG(
          "Tarvex::getBoostDirPath() - directory [%s] does not exist. Attempting to create it.",
          stringDirPath.c_str());
      if (createDir(path) != 0) return -1;
    } else {
      ZEL_LOG_ERROR("Tarvex::getBoostDirPath() - directory [%s] does not exist.",
                    stringDirPath.c_str());
      return -1;
    }
  }
  if (!isDirectory(path)) {
    ZEL_LOG_ERROR("Tarvex::getBoostDirPath() - path [%s] does not point to a directory.",
                  stringDirPath.c_str());
    return -1;
  }
  // Assigned only on success, so a failed call leaves the caller's path as it was.
  boostDirPath = path;
  return 0;
}

int moveFile(const fs::path& oldFilePath, fs::path& newFilePath, const int flags) {
  if ((flags & FS_FILE_OVERWRITE) != 0 && (flags & FS_FILE_RENAME) != 0) {
    TARVEX_FATAL_ABORT(
        "%s - only one of FS_FILE_OVERWRITE and  FS_FILE_RENAME may be set [flags: %d].", MOVE_FILE,
        flags);
  }
  fs::path dest = newFilePath;
  const std::string source = oldFilePath.string();
  const std::string requested = newFilePath.string();

  if (entryAt(oldFilePath) != Entry::PRESENT) {
    ZEL_LOG_ERROR("%s - could not move file [%s -> %s]. Source file does not exist.", MOVE_FILE,
                  source.c_str(), dest.string().c_str());
    return -1;
  }
  fs::path destDir;
  const fs::path parent = dest.parent_path();
  // A destination without a directory part, such as "x.ab", belongs to the current directory, so
  // "." is checked in its place.
  if (getBoostDirPath(parent.empty() ? std::string(".") : parent.string(), destDir, flags) != 0) {
    ZEL_LOG_ERROR("%s - could not move file [%s -> %s]. Destination directory does not exist.",
                  MOVE_FILE, source.c_str(), dest.string().c_str());
    return -1;
  }

  // A destination that cannot be examined is handled as if it were taken; without either flag the
  // move is then refused.
  if (entryAt(dest) != Entry::ABSENT) {
    if ((flags & FS_FILE_OVERWRITE) != 0) {
      boost::system::error_code error;
      fs::remove(dest, error);
      if (error) {
        ZEL_LOG_ERROR(
            "%s - could not move file [%s -> %s]. Unable to overwrite existing destination file.",
            MOVE_FILE, source.c_str(), dest.string().c_str());
        return -1;
      }
      ZEL_LOG_DEBUG("%s - overwriting existing destination file [%s].", MOVE_FILE,
                    dest.string().c_str());
    } else if ((flags & FS_FILE_RENAME) != 0) {
      // boost 1.74 accepts every name, so the unique name cannot be invalid.
      const fs::path unique(dest.string() + "." +
                            ZelTime::asUnixTimeString(ACE_OS::gettimeofday()) + "." +
                            threadIDString());
      ZEL_LOG_DEBUG(
          "%s - Destination file already exists. Changing destination filename [%s -> %s].",
          MOVE_FILE, dest.string().c_str(), unique.string().c_str());
      // The time and the thread number are appended after the extension, so x.ab no longer ends in
      // ".ab". The thread number keeps two threads apart that meet the same name at the same
      // moment.
      dest = unique;
    } else {
      ZEL_LOG_ERROR("%s - Destination file already exists. Could not move file [%s -> %s].",
                    MOVE_FILE, source.c_str(), dest.string().c_str());
      return -1;
    }
  }

  boost::system::error_code error;
  // A rename cannot cross file systems. In that case the call fails and the source stays in place;
  // there is no fallback to copying as in shareFile().
  fs::rename(oldFilePath, dest, error);
  if (error) {
    ZEL_LOG_ERROR("%s - could not move file [%s -> %s].", MOVE_FILE, source.c_str(),
                  requested.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("%s - file moved [%s -> %s].", MOVE_FILE, source.c_str(), requested.c_str());
  newFilePath = dest;
  return 0;
}

int moveFile(const fs::path& oldFilePath, const fs::path& newDirPath, fs::path& newFilePath,
             const int flags) {
  // Copy first: callers pass the same object as source and result.
  const fs::path source = oldFilePath;
  // For /in/x.ab and the directory /out the target is /out/x.ab; after a clash with FS_FILE_RENAME
  // the inner call changes it to the longer name.
  fs::path target = newDirPath / source.filename();
  if (moveFile(source, target, flags) != 0) return -1;
  newFilePath = target;
  return 0;
}

// Stops at the first entry that cannot be moved. Entries moved before it stay in the new
// directory, so a failed call can leave the contents split between the two.
int moveAllFiles(const fs::path& oldDirPath, const fs::path& newDirPath, const int flags) {
  const std::string oldDir = oldDirPath.string();
  const std::string newDir = newDirPath.string();
  ZEL_LOG_DEBUG("Tarvex::moveAllFiles() - moving contents of directory [%s] to directory [%s].",
                oldDir.c_str(), newDir.c_str());

  // List first, then move: renaming entries while the listing runs may skip or repeat.
  std::vector<fs::path> entries;
  boost::system::error_code error;
  for (fs::directory_iterator it(oldDirPath, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  if (error) {
    ZEL_LOG_ERROR("Tarvex::moveAllFiles() - could not list directory [%s] [error: %s].",
                  oldDir.c_str(), error.message().c_str());
    return -1;
  }

  for (const fs::path& entry : entries) {
    // A link to a directory counts as a directory, as it does for the receiver's scan.
    if ((flags & FS_DIR_IGNORE) != 0 && isDirectory(entry)) {
      ZEL_LOG_DEBUG("Tarvex::moveAllFiles() - ignoring directory [%s].",
                    entry.filename().string().c_str());
      continue;
    }
    fs::path moved;
    if (moveFile(entry, newDirPath, moved, flags) != 0) {
      ZEL_LOG_ERROR(
          "Tarvex::moveAllFiles() - error moving entity [%s] from  directory [%s] to directory "
          "[%s].",
          entry.filename().string().c_str(), oldDir.c_str(), newDir.c_str());
      return -1;
    }
    ZEL_LOG_DEBUG(
        "Tarvex::moveAllFiles() - moved entity [%s] from  directory [%s] to directory [%s].",
        moved.string().c_str(), oldDir.c_str(), newDir.c_str());
  }
  ZEL_LOG_DEBUG(
      "Tarvex::moveAllFiles() - contents of directory [%s] successfully moved to directory [%s].",
      oldDir.c_str(), newDir.c_str());
  return 0;
}

// With a hard link both names share one file, so a later write in place through either name shows
// under the other; a copy is independent.
int shareFile(const fs::path& filePath, const fs::path& newFilePath) {
  const std::string source = filePath.string();
  const std::string dest = newFilePath.string();
  const fs::path parent = newFilePath.parent_path();
  if (!parent.empty() && createDir(parent) != 0) {
    ZEL_LOG_ERROR(
        "Tarvex::shareFile() - could not place file [%s -> %s]. Destination directory missing.",
        source.c_str(), dest.c_str());
    return -1;
  }
  // The temporary name lies in the destination directory so that the final rename stays within one
  // file system. The thread number keeps threads placing the same file from using each other's
  // temporary.
  const fs::path temporary =
      parent / ("." + newFilePath.filename().string() + ".part." + threadIDString());
  boost::system::error_code error;
  // A temporary left by an interrupted run would make the link fail because the name exists. The
  // result of this remove is not examined, since the next call sets the error anew.
  fs::remove(temporary, error);
  fs::create_hard_link(filePath, temporary, error);
  if (error) {
    ZEL_LOG_DEBUG("Tarvex::shareFile() - no hard link [%s -> %s] [error: %s]; copying.",
                  source.c_str(), temporary.string().c_str(), error.message().c_str());
    // Any link failure leads here, not only a different file system. The copy's result replaces
    // the link's error, so a successful copy goes on to the rename.
    error = copyFile(filePath, temporary);
  }
  if (!error) fs::rename(temporary, newFilePath, error);
  // A separate variable, so that the clean-up cannot overwrite the error that decides the result.
  boost::system::error_code ignored;
  // Also after a rename onto a link of the same file, which leaves both names.
  fs::remove(temporary, ignored);
  if (error) {
    ZEL_LOG_ERROR("Tarvex::shareFile() - could not place file [%s -> %s] [error: %s].",
                  source.c_str(), dest.c_str(), error.message().c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Tarvex::shareFile() - file placed [%s -> %s].", source.c_str(), dest.c_str());
  return 0;
}

// The number tells apart threads that are running at the same time; the system may give it to a
// new thread once the old one has ended.
std::string threadIDString() {
  std::ostringstream out;
  out << static_cast<unsigned long>(ACE_OS::thr_self());
  return out.str();
}

}  // namespace Tarvex
