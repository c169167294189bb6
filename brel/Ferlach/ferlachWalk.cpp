// The walk of a volume's directory tree: every file new on the disk or changed in
// size, compression or format is recorded.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adTables.h"
#include "ferlach.h"
#include "press.h"
#include "toolGlobals.h"

namespace {

// Lets unique_ptr close the directory stream on each way out of the walk. unique_ptr does not call
// it for a null pointer, so a failed opendir closes nothing.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Reports a failed system call on the named object and gives back -17, which the callers hand up
// unchanged until it ends the whole walk.
int systemError(const std::string& object) {
  mi_format_message(MSG_SYSTEM_ERROR, object.c_str());
  mi_print_message(msg, MSG_LOG | MSG_SCREEN);
  return -17;
}

// Changes the ID in place and keeps its length. When g_case is neither LOWER nor UPPER, the ID
// stays as it is.
void applyCase(char* id) {
  for (char* c = id; *c; ++c) {
    if (globals.g_case == AD_CASE_LOWER) *c = static_cast<char>(tolower(*c));
    if (globals.g_case == AD_CASE_UPPER) *c = static_cast<char>(toupper(*c));
  }
}

// Only 'G' and 'U' files have their unpacked size read. For another compression code the file is
// opened and closed, and adf_filesize_uncomp keeps the value it came with.
int uncompressedSize(const std::string& path, AD_FILE* file) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return systemError("open");
  int status = 0;
  if (file->adf_compression == 'G' || file->adf_compression == 'U') {
    int size = -1;
    // The descriptor is closed by hand on this path, since the close below is not reached.
    if (unpress_fsize(fd, &size, file->adf_compression == 'G' ? "GZIP" : "UCMP") != 0) {
      close(fd);
      return libraryFailure(pr_msg, -16, -16);
    }
    file->adf_filesize_uncomp = size;
  }
  if (close(fd) != 0) status = systemError("close");
  return status;
}

int fillRecord(const std::string& path, const std::string& location, const struct stat& st,
               const char* volumeName, AD_FILE* file) {
  file->adf_filesize = static_cast<int>(st.st_size);
  snprintf(file->adf_volume_name, sizeof file->adf_volume_name, "%s", volumeName);
  snprintf(file->adf_location.md.mdl_filename, sizeof(AD_FILENAME), "%s", location.c_str());
  // "sub/b.fits.gz" gives "b.fits.gz". For a file at the volume's root rfind finds no slash and
  // returns npos, and npos + 1 wraps to 0, so the whole name is taken.
  std::string base = location.substr(location.rfind('/') + 1);
  // Room for the whole path: the ID is cut to its field below.
  std::vector<char> id(path.size() + 1, '\0');
  if (ad_file_info(base.c_str(), id.data(), &file->adf_compression, &file->adf_format) != 0)
    return libraryFailure(ad_msg, -1, -1);
  // An ID that is too long is no error: the message names it in full before the cut, and the file
  // is still recorded.
  if (strlen(id.data()) > FERLACH_MAX_NAME) {
    mi_format_message(6, id.data());
    mi_print_message(msg, MSG_LOG | MSG_VERBOSE);
    id[FERLACH_MAX_NAME] = '\0';
  }
  snprintf(file->adf_file_id, sizeof file->adf_file_id, "%s", id.data());
  // Only the ID changes case. The location keeps the spelling on the disk, because the stored row
  // is looked up by it.
  applyCase(file->adf_file_id);
  if (file->adf_compression != ' ') return uncompressedSize(path, file);
  return 0;
}

int ingest_file(const std::string& volumePath, const std::string& path, const struct stat& st,
                const char* volumeName) {
  AD_FILE fresh, stored;
  if (ad_file_init(&fresh, AD_MED_MD) != 0 || ad_file_init(&stored, AD_MED_MD) != 0)
    return libraryFailure(ad_msg, -1, -1);
  if (path.size() > FERLACH_MAX_PATH) {
    mi_format_message(-15, FERLACH_MAX_PATH, path.c_str());
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return -15;
  }
  // Cuts the volume path and the slash after it: "/disk" and "/disk/sub/a" give "sub/a". The root
  // path "/" is itself that slash, so nothing more is skipped. Any other volume path must come
  // without a trailing slash, or the first letter of the name would be lost.
  std::string location = path.substr(volumePath.size() + (volumePath == "/" ? 0 : 1));
  if (location.size() > FERLACH_MAX_NAME) {
    mi_format_message(-8, FERLACH_MAX_NAME, location.c_str());
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return -8;
  }
  int rc = fillRecord(path, location, st, volumeName, &fresh);
  if (rc != 0) return rc;
  // A return of 2 means that the table has no row for this location, so the file counts as new.
  rc = ad_file_get(AD_FG_LOCATION, &stored, globals.gDbProc1, AD_MED_MD, volumeName,
                   location.c_str());
  // A change in uncompressed size or file ID alone does not lead to a new record, as neither is
  // compared.
  bool same = rc != 2 && stored.adf_filesize == fresh.adf_filesize &&
              stored.adf_compression == fresh.adf_compression &&
              stored.adf_format == fresh.adf_format;
  if (!same) {
    mi_format_message(5, location.c_str(), fresh.adf_filesize);
    mi_print_message(msg, MSG_LOG | MSG_VERBOSE);
    if (ad_file_put(&fresh, globals.gDbProc1) != 0) return libraryFailure(ad_msg, -1, -1);
    return 0;
  }
  if (rc != 0) return libraryFailure(ad_msg, -1, -1);
  return 0;
}

}  // namespace

// Walks depth first and stops at the first status that is not 0. volumePath stays the same through
// the recursion, so that locations are cut relative to the volume and not to the current
// directory. The streams of the parent directories stay open meanwhile.
int ingest_directory(const std::string& volumePath, const std::string& directory,
                     const char* volumeName) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) return systemError(directory);
  while (struct dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    // Without the first two tests the recursion would not end. lost+found is passed over at every
    // depth, not only at the root.
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, "lost+found") == 0)
      continue;
    // The root adds no text of its own, so its entries become "/name" and not "//name".
    std::string path = (directory == "/" ? "" : directory) + "/" + name;
    struct stat st;
    // stat follows symbolic links, so a link is taken as the file or directory it points to.
    if (stat(path.c_str(), &st) != 0) return systemError(path);
    int rc = S_ISDIR(st.st_mode) ? ingest_directory(volumePath, path, volumeName)
                                 : ingest_file(volumePath, path, st, volumeName);
    if (rc != 0) return rc;
  }
  return 0;
}
