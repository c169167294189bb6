// The walk of a volume: every file becomes a file row of the volume.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "adTables.h"
#include "pemdrik.h"
#include "press.h"
#include "toolGlobals.h"

namespace {

// Walks a directory tree depth first and puts a row for each file it accepts through the
// connection gDbProc1, adding to the file and kilobyte totals as it goes. ingestDirectory calls
// itself for directories and hands other entries to ingestFile, which builds the row from the
// path, the stat result and the volume's globals, so mount point, CRC and names must be set before
// the walk. A failing entry does not stop its siblings: the first nonzero status is kept and
// returned at the end. A failed opendir or stat ends that directory at once.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Frees the malloc'd CRC on the error returns of ingestFile as well as on success.
struct CrcCopy {
  AD_VOLCRC* crc = nullptr;
  ~CrcCopy() { free(crc); }
};

int systemError(const std::string& object, int status) {
  formatMessage(MSG_SYSTEM_ERROR, object.c_str());
  printMessage(msg, MI_BOTH);
  return status;
}

// "/cd" and "/cd/" both give "/cd/name".
std::string join(const std::string& directory, const char* name) {
  return directory + (!directory.empty() && directory.back() == '/' ? "" : "/") + name;
}

void applyCase(char* id) {
  for (char* c = id; *c; ++c) {
    if (globals.gCase == AD_CASE_LOWER) *c = static_cast<char>(tolower(*c));
    if (globals.gCase == AD_CASE_UPPER) *c = static_cast<char>(toupper(*c));
  }
}

// A press failure still returns 0: the row is stored with size -1 and status 'E'. Failing to open
// or close returns -12, and the file gets no row.
int uncompressedSize(const std::string& path, AD_FILE* file) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return systemError("open", -12);
  int size = -1;
  if (unpress_fsize(fd, &size, file->adf_compression == 'G' ? "GZIP" : "UCMP") != 0) {
    formatMessage(-11, path.c_str());
    msg_append(msg, pr_msg);
    msg_clear(pr_msg);
    printMessage(msg, MI_BOTH);
    file->adf_filesize_uncomp = -1;
    file->adf_status = 'E';
  } else {
    file->adf_filesize_uncomp = size;
  }
  if (close(fd) != 0) return systemError("close", -12);
  return 0;
}

int ingestFile(const std::string& path, const struct stat& st) {
  AD_FILE file;
  ad_file_init(&file, AD_MED_MFS);
  file.adf_status = 'C';
  // The mount point is cut off by length without a comparison, so path must begin with it. "/cd"
  // takes "/cd/d0/f1" to "/d0/f1"; a mount point "/" also removes the slash, which the next line
  // restores.
  std::string location = path.substr(strlen(globals.gMountPoint));
  if (location.empty() || location[0] != '/') location = "/" + location;
  if (location.size() > MI_MAX_NAME) {
    formatMessage(-10, MI_MAX_NAME, path.c_str());
    printMessage(msg, MI_BOTH);
    return -10;
  }
  std::string base = path.substr(path.rfind('/') + 1);
  char id[sizeof(AD_FILE_ID) + 1] = "";
  if (ad_file_info(base.c_str(), id, &file.adf_compression, &file.adf_format) != 0)
    return reportLibraryError(-1, ad_msg);
  // An overlong id is cut and stored with status 'E', while an overlong location above is refused
  // with no row.
  if (strlen(id) > MI_MAX_NAME) {
    formatMessage(-6, MI_MAX_NAME, id);
    printMessage(msg, MI_BOTH);
    id[MI_MAX_NAME] = '\0';
    file.adf_status = 'E';
  }
  file.adf_filesize = static_cast<int>(st.st_size);
  CrcCopy crc;
  crc.crc = static_cast<AD_VOLCRC*>(malloc(sizeof(AD_VOLCRC)));
  if (!crc.crc) return reportMessage(-8);
  *crc.crc = *globals.gCrc;
  file.adf_vol_crc = crc.crc;
  snprintf(file.adf_archive, sizeof file.adf_archive, "%s", globals.gArchive);
  snprintf(file.adf_volume_name, sizeof file.adf_volume_name, "%s", globals.gVolumename);
  snprintf(file.adf_volume_type, sizeof file.adf_volume_type, "%s", globals.gVolumeType);
  snprintf(file.adf_volume_format, sizeof file.adf_volume_format, "%s", globals.gVolumeFormat);
  snprintf(file.adf_location.mfs.fsl_filename, sizeof(AD_FILENAME), "%s", location.c_str());
  snprintf(file.adf_file_id, sizeof file.adf_file_id, "%s", id);
  applyCase(file.adf_file_id);
  if (globals.gUncompress && (file.adf_compression == 'G' || file.adf_compression == 'U') &&
      file.adf_filesize > 0) {
    if (int rc = uncompressedSize(path, &file)) return rc;
  }
  formatMessage(10, location.c_str(), file.adf_filesize);
  printMessage(msg, MI_VERBOSE);
  if (ad_file_put(&file, globals.gDbProc1) != 0) return reportLibraryError(-1, ad_msg);
  ++globals.gNumFiles;
  // Rounds up: 1 byte adds 1, 1025 bytes add 2, an empty file adds 0.
  globals.gNumKbytes += (file.adf_filesize + 1023) / 1024;
  return 0;
}

}  // namespace

int ingestDirectory(const std::string& directory) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) return systemError(directory, -12);
  int result = 0;
  while (struct dirent* entry = readdir(dir.get())) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string path = join(directory, entry->d_name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return systemError(path, -12);
    int rc = S_ISDIR(st.st_mode) ? ingestDirectory(path) : ingestFile(path, st);
    if (rc != 0 && result == 0) result = rc;
  }
  return result;
}
