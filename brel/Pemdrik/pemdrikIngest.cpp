// The per-volume loop: probe, log file, type and format, verification, lookup,
// deletion of a re-ingested volume's old file rows, volume row, walk, counts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "adTables.h"
#include "crc.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "muskett.h"
#include "pemdrik.h"
#include "toolFile.h"
#include "toolGlobals.h"

namespace {

// Both are positive, so oneVolume can tell them from the negative failure codes.
constexpr int NEXT_VOLUME = 1;
constexpr int REINGEST = 2;

// Prints from a private copy, cut to MSG_SIZE - 1 characters, so the caller's text is never handed
// on directly.
void printText(const char* text, int type) {
  char copy[MSG_SIZE];
  snprintf(copy, sizeof copy, "%s", text);
  printMessage(copy, type);
}

// The caller must set gMountPoint first. Success fills the label, the creation date and
// gMfsFileSys, which formatFromFileSystem reads later. A failure is only reported, and the caller
// goes on to another path.
int probe(char* label, time_t* created) {
  if (mfs_check_mnt(globals.gMountPoint, label, created, globals.gMfsFileSys) != 0) {
    printText(mfs_get_message(), MI_BOTH);
    return NEXT_VOLUME;
  }
  return 0;
}

// Asks for a path on the volume until one probes and is confirmed: 0, or MI_QUIT.
int volumeLoad(char* label, time_t* created) {
  for (;;) {
    char path[257];
    promptText("Enter any path on the volume to ingest : ", path, sizeof path);
    if (!path[0]) {
      if (globals.gBatch || promptQuit()) return MI_QUIT;
      continue;
    }
    snprintf(globals.gMountPoint, sizeof globals.gMountPoint, "%s", path);
    if (probe(label, created) != 0) continue;
    formatMessage(3, label);
    printMessage(msg, MI_BOTH);
    if (promptYes("Continue (Y/N)? ")) return 0;
  }
}

// Next path of the list, or asked for: 0 with a probed volume, MI_QUIT, or 0 with
// *done at the end of the list.
int obtainVolume(char* label, time_t* created, bool* done) {
  *done = false;
  if (globals.gPathList.empty()) return volumeLoad(label, created);
  // gNextPath moves on before the probe, so a path that fails is not tried again. With three paths
  // whose second fails, the second call returns the third.
  while (globals.gNextPath < globals.gPathList.size()) {
    snprintf(globals.gMountPoint, sizeof globals.gMountPoint, "%s",
             globals.gPathList[globals.gNextPath++].c_str());
    if (probe(label, created) == 0) return 0;
  }
  *done = true;
  return 0;
}

// The log is named after the volume's label, so it can be opened only after a successful probe.
// Failure gives -7, which ends the whole run and not just this volume.
int openLog(const char* label) {
  setToolLog(nullptr);
  std::string name = logFileName(label);
  setToolLog(openToolFile(name.c_str(), false));
  if (!globals.gLogFp) {
    formatMessage(MSG_SYSTEM_ERROR, name.c_str());
    printMessage(msg, MI_BOTH);
    return -7;
  }
  return 0;
}

// An answer typed here leaves gTypeGiven false, so the question returns for each volume, whereas a
// type from -t holds for the whole run.
int askType() {
  while (!globals.gTypeGiven) {
    promptText("Enter the type of media the data resides on (CD, DVD, or MD) : ",
               globals.gVolumeType, sizeof globals.gVolumeType);
    if (globals.gVolumeType[0]) return 0;
    if (globals.gBatch || promptQuit()) return MI_QUIT;
  }
  return 0;
}

// Translates the file system name found by the probe into the recorded format, for example "udf"
// into "UDF". The comparison is exact, and a name outside the table ends the run with -14.
int formatFromFileSystem() {
  static const char* const names[][2] = {{"iso9660", "ISO9660"}, {"udf", "UDF"}, {"ufs", "UFS"}};
  for (const auto& name : names) {
    if (strcmp(globals.gMfsFileSys, name[0]) == 0) {
      snprintf(globals.gVolumeFormat, sizeof globals.gVolumeFormat, "%s", name[1]);
      return 0;
    }
  }
  formatMessage(-14, globals.gMfsFileSys);
  printMessage(msg, MI_BOTH);
  return -14;
}

// Keeps the first CRC offered for a volume and ignores later ones. On a re-ingest the CRC from
// lookUp therefore stays, while a new volume gets its CRC from ad_volume_put. The copy belongs to
// globals and is freed when the next volume starts.
int keepCrc(const AD_VOLCRC* crc) {
  if (!crc || globals.gCrc) return 0;
  globals.gCrc = static_cast<AD_VOLCRC*>(malloc(sizeof(AD_VOLCRC)));
  if (!globals.gCrc) return reportMessage(-8);
  *globals.gCrc = *crc;
  return 0;
}

// 0 new volume, REINGEST, NEXT_VOLUME to skip it, else a failure.
int lookUp(AD_VOLUME* probeRecord) {
  int rc = ad_volume_get(AD_VG_MFS, probeRecord, globals.gDbProc1, AD_MED_MFS, globals.gArchive,
                         globals.gVolumename, globals.gVolumeType, globals.gCreateDate);
  // Whatever the lookup left pending is cancelled before its result is judged, because the same
  // connection serves the statements that follow.
  if (dbcancel(globals.gDbProc1) == FAIL) return reportLibraryError(-4, db_msg);
  if (rc != 0 && rc != 1) return reportLibraryError(-1, ad_msg);
  if (rc == 1) return 0;
  if (int status = keepCrc(probeRecord->adv_crc)) return status;
  // The archive may know the volume by a name other than its label; from here on the recorded name
  // is used. The log file, already open, keeps the label's name.
  snprintf(globals.gVolumename, sizeof globals.gVolumename, "%s", probeRecord->adv_volume_name);
  formatMessage(6, globals.gVolumename);
  printMessage(msg, MI_VERBOSE);
  // With -r no question is asked. In batch mode without -r, a known volume is skipped.
  if (globals.gAllowReingest) return REINGEST;
  if (!globals.gBatch && promptYes("Would you like to re-ingest this volume (Y/N)? "))
    return REINGEST;
  formatMessage(8, globals.gVolumename);
  printMessage(msg, MI_VERBOSE);
  return NEXT_VOLUME;
}

void fillVolume(AD_VOLUME* volume) {
  ad_volume_init(volume, AD_MED_MFS);
  snprintf(volume->adv_volume_name, sizeof volume->adv_volume_name, "%s", globals.gVolumename);
  snprintf(volume->adv_archive, sizeof volume->adv_archive, "%s", globals.gArchive);
  AD_MFS_VOLUME& mfs = volume->adv_vol_info.mfs;
  mfs.fsv_creation_date = globals.gCreateDate;
  mfs.fsv_ingest_date = time(nullptr);
  snprintf(mfs.fsv_type, sizeof mfs.fsv_type, "%s", globals.gVolumeType);
  snprintf(mfs.fsv_format, sizeof mfs.fsv_format, "%s", globals.gVolumeFormat);
  mfs.fsv_class = 'S';
}

int oneVolume(bool* done) {
  AD_VOLUME probeRecord;
  if (ad_volume_init(&probeRecord, AD_MED_MFS) != 0) return reportLibraryError(-1, ad_msg);
  // The CRC must be cleared for each volume: keepCrc would otherwise hold on to the previous one,
  // and deleteVolumeFiles would work on the wrong volume's rows.
  free(globals.gCrc);
  globals.gCrc = nullptr;
  globals.gReingest = false;
  globals.gNumFiles = 0;
  globals.gNumKbytes = 0;
  int rc = obtainVolume(globals.gVolumename, &globals.gCreateDate, done);
  if (rc != 0 || *done) return rc;
  if ((rc = openLog(globals.gVolumename)) != 0) return rc;
  if ((rc = askType()) != 0) return rc;
  if ((rc = formatFromFileSystem()) != 0) return rc;
  fillVolume(&probeRecord);
  if (!ad_volume_verify(&probeRecord)) {
    formatMessage(-15, globals.gVolumename);
    msg_append(msg, ad_msg);
    msg_clear(ad_msg);
    printMessage(msg, MI_BOTH);
    return -15;
  }
  rc = lookUp(&probeRecord);
  // A skipped volume counts as success, so ingest carries on with the next one.
  if (rc == NEXT_VOLUME) return 0;
  if (rc < 0) return rc;
  if (rc == REINGEST) {
    globals.gReingest = true;
    // The old file rows go before the walk starts, so the deletion by CRC cannot take rows of the
    // new ingest.
    if ((rc = deleteVolumeFiles()) != 0) return rc;
  }
  AD_VOLUME volume;
  // Filled afresh because lookUp may have changed gVolumename and has used probeRecord for its
  // result.
  fillVolume(&volume);
  formatMessage(2, globals.gVolumename);
  printMessage(msg, MI_VERBOSE);
  // The volume is written twice: before the walk, which yields the CRC, and after it, with the
  // file and kilobyte totals.
  if (ad_volume_put(&volume, globals.gDbProc1) < 0) return reportLibraryError(-1, ad_msg);
  if ((rc = keepCrc(volume.adv_crc)) != 0) return rc;
  if ((rc = ingestDirectory(globals.gMountPoint)) != 0) return rc;
  volume.adv_vol_info.mfs.fsv_nfiles = globals.gNumFiles;
  volume.adv_vol_info.mfs.fsv_nkbytes = globals.gNumKbytes;
  formatMessage(1, globals.gVolumename, globals.gNumFiles, globals.gNumKbytes);
  printMessage(msg, MI_VERBOSE);
  if (ad_volume_put(&volume, globals.gDbProc1) < 0) return reportLibraryError(-1, ad_msg);
  return 0;
}

}  // namespace

// A label "A/B" gives "Pemdrik.A_B.log", and ".x" gives "Pemdrik._x.log". Without the replacement,
// a slash would be read as a directory separator.
std::string logFileName(const char* label) {
  std::string name = label;
  for (char& c : name)
    if (c == '/') c = '_';
  if (!name.empty() && name[0] == '.') name[0] = '_';
  return "Pemdrik." + name + ".log";
}

// With a path list the loop runs until the list is used up or a volume fails. Without one, the
// user is asked after each volume, skipped ones included.
int ingest() {
  for (;;) {
    bool done = false;
    int rc = oneVolume(&done);
    if (rc != 0 || done) return rc;
    if (globals.gBatch || !globals.gPathList.empty()) continue;
    if (!promptYes("Would you like to load another volume (Y/N)? ")) return 0;
  }
}
