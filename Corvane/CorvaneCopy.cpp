/*
 * Puts one product file at destDir/category/base name, by a local fetch or an upload. copyFile
 * works out the source and target paths, stops early when the record is marked retrieved or the
 * target can be read, and otherwise hands the transfer to FileCopyHandler. makeDirectory prepares
 * the directories for the local case alone. What a retry needs is kept in the product's
 * MagDiskFile between calls.
 */
#include "CorvaneCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "CorvaneDef.h"
#include "FileCopyHandler.h"
#include "ZelLog.h"

namespace {

std::string thisHost() {
  struct utsname names;
  if (::uname(&names) != 0) return std::string();
  return names.nodename;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that exists but cannot be opened counts as absent.
bool readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// The part after the last slash is ignored: "a/b/f" makes a, then a/b. The slash kept on the
// parent path makes the recursive call create that parent itself.
int CorvaneCopy::makeDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string dir = path.substr(0, slash);
  if (isDirectory(dir)) return 0;
  const size_t parentSlash = dir.rfind('/');
  const bool parentOk =
      parentSlash == std::string::npos || makeDirectory(dir.substr(0, parentSlash + 1)) == 0;
  // Another process may make it between the test and the mkdir.
  if (!parentOk || (::mkdir(dir.c_str(), 0775) != 0 && !(errno == EEXIST && isDirectory(dir)))) {
    ZEL_LOG_ERROR("Can not create %s directory", dir.c_str());
    return -1;
  }
  return 0;
}

int CorvaneCopy::copyFile(const std::string& destHost, const std::string& destDir,
                          std::set<RawDataProduct>::iterator product) {
  MagDiskFile& file = product->magDiskFile_;
  if (file.status_ == CorvaneDef::FILE_RETRIEVED) {
    ZEL_LOG_INFO("File %s already copied", file.fname_.c_str());
    return 0;
  }
  // fname_ becomes the base name below; a retry of this record still needs the path.
  if (file.sourceFname_.empty()) file.sourceFname_ = file.fname_;
  const std::string& mountPoint = file.magDisk_.mountPoint_;
  const std::string source =
      mountPoint.empty() ? file.sourceFname_ : mountPoint + "/" + file.sourceFname_;
  const std::string base = CorvaneDef::basename(source);
  file.fname_ = base;
  const std::string target = destDir + "/" + product->dpCat_ + "/" + base;

  if (readable(target)) {
    ZEL_LOG_INFO("File %s already retrieved, not overwriting it", target.c_str());
    return 0;
  }

  const std::string here = thisHost();
  // A disk without a name is taken to be on this host; otherwise the disk name serves as the host
  // to fetch from.
  const std::string fileHost = file.magDisk_.diskName_.empty() ? here : file.magDisk_.diskName_;
  // The size of the copy; the database's when the copy cannot be examined.
  int32_t size = file.fsize_;
  // An empty destination host means this host.
  const bool toThisHost = destHost.empty() || destHost == here;
  int result;
  FileCopyHandler handler;
  if (toThisHost) {
    if (makeDirectory(target) != 0) return -1;
    result = handler.getFile(fileHost, source, target, size);
    if (result == 0 && !readable(target)) {
      // An empty remote file arrives as no file; the package still holds it.
      const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // O_EXCL makes the open fail if the file has appeared meanwhile, so existing content is
      // never truncated.
      if (fd < 0) {
        ZEL_LOG_ERROR("File transfer of %s failed", source.c_str());
        return -1;
      }
      ::close(fd);
      size = 0;
    }
  } else {
    result = handler.uploadFile(destHost, fileHost, source, target, size);
  }
  if (result != 0) return -1;
  // Reached only after a successful transfer, so a failed copy can be tried again.
  file.status_ = CorvaneDef::FILE_RETRIEVED;
  file.fsize_ = size;
  return 0;
}
