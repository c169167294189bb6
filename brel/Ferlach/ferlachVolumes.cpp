// One pass per named volume: lookup, mount-point checks, log file, removal of the
// rows of vanished files, the walk.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adTables.h"
#include "ferlach.h"
#include "toolFile.h"
#include "toolGlobals.h"

namespace {

// Brings the rows of each named volume into line with its disk. ingest_volumes passes one
// AD_VOLUME record from name to name, and ingest_volume looks the volume up, checks that it is
// mounted on this host, opens its log, removes the rows of vanished files and then starts the
// walk. A result of SKIPPED, being positive, sets one volume aside and lets the next begin; a
// negative one ends the run.
constexpr int SKIPPED = 1;

// Splits at the first colon: "node1:/data/disk" gives host "node1" and path "/data/disk". A path
// that is empty or has no leading slash is refused, which removeVanished relies on.
int parse_mountpoint(const char* mountPoint, const char* volume, std::string* host,
                     std::string* path) {
  const char* colon = strchr(mountPoint, ':');
  if (!colon) {
    mi_format_message(-11, mountPoint, volume);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return SKIPPED;
  }
  *host = std::string(mountPoint, colon - mountPoint);
  *path = colon + 1;
  if (path->empty() || (*path)[0] != '/') {
    mi_format_message(-12, mountPoint, volume);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return SKIPPED;
  }
  return 0;
}

// The host must equal $HOST exactly, so a short name does not match a full one. A missing $HOST
// would stop any volume from being checked and so ends the run; a foreign host or an unreachable
// path only skips this volume.
int check_local_mnt(const std::string& host, const std::string& path, const char* volume) {
  const char* here = getenv("HOST");
  if (!here) {
    mi_format_message(-7);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return -7;
  }
  if (host != here) {
    mi_format_message(-13, volume, host.c_str());
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return SKIPPED;
  }
  // This must come before removeVanished: with the mount path missing, all its files would look
  // gone and their rows would be deleted. On a directory X_OK asks for search permission.
  if (access(path.c_str(), X_OK) != 0) {
    mi_format_message(-14, path.c_str(), volume);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return SKIPPED;
  }
  return 0;
}

int systemError(const std::string& object) {
  mi_format_message(MSG_SYSTEM_ERROR, object.c_str());
  mi_print_message(msg, MSG_LOG | MSG_SCREEN);
  return -17;
}

// 0 the file is there, 1 it is gone, else -17. Only a missing entry or a
// non-directory on the way means gone: permission denied says nothing about the
// file, and its row must not go.
int fileState(const std::string& path, int* error) {
  if (access(path.c_str(), F_OK) == 0) return 0;
  *error = errno;
  if (*error == ENOENT || *error == ENOTDIR) return 1;
  return systemError(path);
}

int removeVanished(const std::string& volumePath, const char* volume) {
  AD_FILE file;
  if (ad_file_init(&file, AD_MED_MD) != 0) return libraryFailure(ad_msg, -1, -1);
  std::string prefix = volumePath;
  // back() needs a non-empty string, which parse_mountpoint has ensured.
  if (prefix.back() != '/') prefix += '/';
  int rc = ad_file_get(AD_FG_VOLUME, &file, globals.gDbProc1, AD_MED_MD, volume);
  while (rc == 0) {
    const char* location = file.adf_location.md.mdl_filename;
    std::string path = prefix + location;
    int error = 0;
    int state = fileState(path, &error);
    if (state < 0) {
      // The loop names the path again, as the existence check did.
      errno = error;
      return systemError(path);
    }
    if (state == 1) {
      mi_format_message(4, location);
      mi_print_message(msg, MSG_LOG | MSG_VERBOSE);
      // Goes through the second connection, since the listing on the first is still being read.
      if (ad_file_del(globals.g_dbproc2, AD_MED_MD, volume, location) != 0)
        return libraryFailure(ad_msg, -1, -1);
    }
    rc = ad_file_get(AD_FG_NEXT, &file, globals.gDbProc1, AD_MED_MD, volume);
  }
  // Only 2 is the normal end of the rows; another nonzero result is a library failure.
  if (rc != 2) return libraryFailure(ad_msg, -1, -1);
  return 0;
}

int openLog(const char* volume) {
  if (globals.gLogFp) fclose(globals.gLogFp);
  std::string name = std::string("Ferlach.") + volume + ".log";
  globals.gLogFp = openToolFile(name.c_str(), false);
  if (!globals.gLogFp) {
    mi_format_message(MSG_SYSTEM_ERROR, name.c_str());
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return -9;
  }
  return 0;
}

// The walk's root without trailing "/": "/data/disk/" and "/data/disk" name the same
// files.
std::string walkRoot(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The loop stops at one character, so "/" stays "/".
  return path;
}

int ingest_volume(AD_VOLUME* volume, const char* name) {
  int rc = ad_volume_get(AD_VG_NAME, volume, globals.gDbProc1, AD_MED_MD, name);
  if (rc == 1) {
    mi_format_message(-6, name);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return SKIPPED;
  }
  if (rc != 0) return libraryFailure(ad_msg, -1, -1);
  std::string host, path;
  if ((rc = parse_mountpoint(volume->adv_vol_info.md.mdv_mount_point, name, &host, &path)) != 0)
    return rc;
  if ((rc = check_local_mnt(host, path, name)) != 0) return rc;
  AD_ARCHIVE* archive = ad_archive_info(volume->adv_archive);
  if (!archive) {
    mi_format_message(-2, volume->adv_archive);
    mi_print_message(msg, MSG_LOG | MSG_SCREEN);
    return -2;
  }
  // Set anew for each volume, as the next one may belong to a different archive.
  globals.g_case = archive->ada_case;
  // Opened only after the checks have passed, so a volume skipped by them gets no log file.
  if ((rc = openLog(name)) != 0) return rc;
  mi_format_message(9, name);
  mi_print_message(msg, MSG_LOG | MSG_VERBOSE);
  if ((rc = removeVanished(path, name)) != 0) return rc;
  std::string root = walkRoot(path);
  if ((rc = ingest_directory(root, root, name)) != 0) return rc;
  mi_format_message(7, name);
  mi_print_message(msg, MSG_LOG | MSG_VERBOSE);
  // Closed here so that messages about the next volume do not land in this log; the null keeps
  // closeFerlach from closing it again.
  fclose(globals.gLogFp);
  globals.gLogFp = nullptr;
  return 0;
}

}  // namespace

int ingest_volumes() {
  AD_VOLUME volume;
  if (ad_volume_init(&volume, AD_MED_MD) != 0) return libraryFailure(ad_msg, -1, -1);
  for (const std::string& name : globals.g_volume_list) {
    int rc = ingest_volume(&volume, name.c_str());
    // Skipped volumes do not show in the result: a run in which all were skipped still returns 0.
    if (rc < 0) return rc;
  }
  return 0;
}
