// Registration of the package's files as rows of the request, and the check that
// every registered file is still there.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "ad.h"
#include "am.h"
#include "dunvale.h"

namespace {

// Walks the package tree, giving a row to regular files that have none and summing sizes in
// g_totalsize; with -full, rows whose file is missing are then marked. ingest calls itself for
// subdirectories and hands regular files to registerFile, which gets the id from fileId and looks
// for an existing row before it inserts. verify reads the rows of the whole request, not just this
// package, so it can also report files that ingest never met.
constexpr size_t FILE_ID_MAX = 255;
// With the two characters of "P." in front, 253 comes to the 255 of FILE_ID_MAX.
constexpr size_t ARCHIVE_ID_MAX = 253;

int systemError(const char* path) {
  pq_format_message(MSG_SYSTEM_ERROR, path);
  pq_print_message(0);
  return -9;
}

// Closes the listing on every way out.
struct Listing {
  DIR* dir;
  ~Listing() {
    if (dir) closedir(dir);
  }
};

// Returns "P." plus the id that the ad library derives from the base name. Ids containing README
// or SUMMARY, in capitals, also get the package name, since two packages would otherwise both
// produce "P.README". *status is written only on failure, so the caller must set it to 0 first.
std::string fileId(const char* path, const char* pkgId, int* status) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  AD_FILE_ID id = "";
  char compression = ' ';
  if (ad_file_info(base, id, &compression, nullptr) != 0) {
    *status = pq_library_error(-1, ad_msg);
    return "";
  }
  std::string archiveId(id);
  if (archiveId.size() > ARCHIVE_ID_MAX) {
    pq_format_message(3, id);
    pq_print_message(1);
    archiveId.resize(ARCHIVE_ID_MAX);
  }
  std::string prefixed = "P." + archiveId;
  if (prefixed.find("README") == std::string::npos &&
      prefixed.find("SUMMARY") == std::string::npos) {
    return prefixed;
  }
  // The package id must stay whole: the archive id gives way to it.
  size_t room = FILE_ID_MAX - 3 - strlen(pkgId);
  // The 3 stands for "P." and "-": with the package PKG, 249 characters remain for the archive id.
  if (archiveId.size() > room) archiveId.resize(room);
  return "P." + archiveId + "-" + pkgId;
}

int registerFile(const char* top, const char* path, const char* pkgId, const struct stat& st) {
  int status = 0;
  std::string id = fileId(path, pkgId, &status);
  if (status != 0) return status;
  // Rows hold names relative to top: "/data/PKG/a.fits" under "/data" becomes "PKG/a.fits". verify
  // puts top back in front.
  const char* name = path + strlen(top) + 1;
  AM_FILE row = {};
  int rc = amFileGet(AM_FG_MEDIA_ID_FNAME, &row, globals.g_dbproc1, globals.g_media_id, name);
  // Counted ahead of the row check, so a file that already has a row still adds to the unit's
  // size.
  globals.g_totalsize += st.st_size;
  if (rc != AM_FILE_NONE) return 0;
  row = AM_FILE{};
  row.amfCompressionFlag = 'n';
  row.amfDateNotified = time(nullptr);
  snprintf(row.amfFileId, sizeof row.amfFileId, "%s", id.c_str());
  // The row's sizes are 32 bits: a file they cannot hold is kept out of preparation.
  bool tooBig = st.st_size > INT_MAX;
  row.amfFileSize = tooBig ? 0 : static_cast<int>(st.st_size);
  row.amfUncompFileSize = row.amfFileSize;
  snprintf(row.amfFilename, sizeof row.amfFilename, "%s", name);
  row.amfMediaRequestId = globals.g_media_id;
  snprintf(row.amfMediaUnitName, sizeof row.amfMediaUnitName, "%s", pkgId);
  row.amfStatus = tooBig ? AM_FILE_ERROR : AM_FILE_REGISTERED;
  if (amFilePut(&row, globals.g_dbproc1) != 0) return pq_library_error(-2, amMsg);
  pq_format_message(5, name);
  pq_print_message(1);
  return 0;
}

}  // namespace

int ingest(const char* top, const char* path, const char* pkgId) {
  Listing listing{opendir(path)};
  if (!listing.dir) return systemError(path);
  while (struct dirent* entry = readdir(listing.dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char child[2 * PQ_PATH_SIZE];
    snprintf(child, sizeof child, "%s/%s", path, entry->d_name);
    struct stat st;
    if (stat(child, &st) != 0) {
      // An entry that stat cannot read is reported and passed over; the walk goes on with the next
      // one.
      pq_format_message(MSG_SYSTEM_ERROR, child);
      pq_print_message(0);
      continue;
    }
    int rc = 0;
    if (S_ISDIR(st.st_mode)) {
      rc = ingest(top, child, pkgId);
    } else if (S_ISREG(st.st_mode)) {
      // Measures the name as registerFile will cut it, without top and its slash. Using >= leaves
      // room for the terminating null.
      if (strlen(child) - strlen(top) - 1 >= sizeof(AM_FILE{}.amfFilename)) {
        // A name the row cannot hold would be stored cut, naming another file.
        errno = ENAMETOOLONG;
        pq_format_message(MSG_SYSTEM_ERROR, child);
        pq_print_message(0);
        continue;
      }
      rc = registerFile(top, child, pkgId, st);
    } else {
      pq_format_message(-3, child);
      pq_print_message(0);
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int verify(const char* top) {
  AM_FILE row = {};
  int rc = amFileGet(AM_FG_MEDIA_REQUEST_ID, &row, globals.g_dbproc1, globals.g_media_id);
  while (rc == 0) {
    char path[2 * PQ_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", top, row.amfFilename);
    struct stat st;
    // The status is tested first, so a row already done is not looked up on disk and its file may
    // be gone.
    if (row.amfStatus != AM_FILE_DONE && stat(path, &st) != 0) {
      row.amfStatus = AM_FILE_UNAVAILABLE;
      if (amFilePut(&row, globals.g_dbproc1) != 0) return pq_library_error(-2, amMsg);
      pq_format_message(-6, row.amfFilename, top);
      pq_print_message(0);
    }
    rc = amFileGet(AM_FG_NEXT, &row, globals.g_dbproc1);
  }
  // The loop ends on the first nonzero result; only AM_FILE_NONE means that the rows ran out.
  if (rc != AM_FILE_NONE) return pq_library_error(-2, amMsg);
  return 0;
}
