// Recording a mount and an unmount in the volume's row.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "adTables.h"
#include "calvoss.h"
#include "gelderStr.h"
#include "muskett.h"
#include "toolGlobals.h"

namespace {

// Answers are read in 128 bytes.
bool readLine(char* line, int size) { return readToolAnswer(line, size, 128); }

// Leaves the cursor after the question, for the answer to be typed on the same line. Text beyond
// 255 characters is cut.
void prompt(const char* text) {
  char copy[256];
  snprintf(copy, sizeof copy, "%s", text);
  printMessage(copy, MSG_SCREEN | MSG_NO_NEWLINE);
}

// 0 with gVolumeType set (possibly empty), or MFSO_QUIT.
int askType() {
  for (;;) {
    prompt("Enter the type of volume to be mounted/unmounted (CD, DVD, or MD) : ");
    if (readLine(globals.gVolumeType, sizeof globals.gVolumeType)) return 0;
    prompt("Quit (Y/N)? ");
    char answer[127];
    // Input that has ended cannot answer "no" for ever: it quits.
    if (!readLine(answer, sizeof answer)) return MFSO_QUIT;
    // Leading blanks are skipped, so " y" quits as well.
    const char* first = answer;
    while (*first == ' ' || *first == '\t') ++first;
    if (*first == 'y' || *first == 'Y') return MFSO_QUIT;
    // Clears the end-of-file state left on stdin, so that the type can be asked for again.
    clearerr(stdin);
  }
}

// Fills six places, from year to second, in local time. It undoes the offsets of struct tm, so 101
// and 7 become 2001 and 8.
void dateParts(time_t when, int* parts) {
  struct tm local;
  localtime_r(&when, &local);
  parts[0] = local.tm_year + 1900;
  parts[1] = local.tm_mon + 1;
  parts[2] = local.tm_mday;
  parts[3] = local.tm_hour;
  parts[4] = local.tm_min;
  parts[5] = local.tm_sec;
}

// Leaves the line in msg; the caller has to print it before the next message is formatted.
void formatRow(const AD_VOLUME& v) {
  int p[6];
  dateParts(v.adv_vol_info.mfs.fsv_creation_date, p);
  formatMessage(5, v.adv_volume_name, v.adv_vol_info.mfs.fsv_type, p[0], p[1], p[2], p[3], p[4],
                p[5]);
}

// Tests only what the command line gave; a creation date of 0 means that none was. Dates may
// differ by up to 60 seconds: 16:13:30 passes for 16:13:00, while 16:15:00 is 120 seconds off and
// does not.
bool passes(const AD_VOLUME& v) {
  const AD_MFS_VOLUME& m = v.adv_vol_info.mfs;
  if (globals.gTypeGiven && strcmp(globals.gVolumeType, m.fsv_type) != 0) return false;
  if (globals.gArchiveGiven && strcmp(globals.gArchive, v.adv_archive) != 0) return false;
  if (globals.gCreateDate > 0 && llabs(static_cast<long long>(m.fsv_creation_date) -
                                       static_cast<long long>(globals.gCreateDate)) > 60)
    return false;
  return true;
}

}  // namespace

// Identifies the volume from what is mounted at path, finds its row and writes the host and the
// path into it. The row is written only at the end, so every earlier return leaves it unchanged.
int mfsMount(const char* path) {
  AD_VOLNAME label = "";
  char fileSystem[11] = "";
  // Fills in the label and the creation date from the volume itself, replacing a date given with
  // -d.
  if (mfs_check_mnt(path, label, &globals.gCreateDate, fileSystem) != 0) {
    formatMessage(-6);
    msg_append(msg, mfs_get_message());
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -6;
  }
  // Asked only once the path has proved to hold a volume, so a wrong path fails without a
  // question.
  if (!globals.gTypeGiven) {
    int rc = askType();
    if (rc != 0) return rc;
  }
  AD_VOLUME volume;
  ad_volume_init(&volume, AD_MED_MFS);
  int rc = ad_volume_get(AD_VG_MFS, &volume, globals.gDbProc1, AD_MED_MFS, globals.gArchive, label,
                         globals.gVolumeType, globals.gCreateDate);
  if (rc < 0) return reportLibraryError(-1, ad_msg);
  if (rc == 1) {
    char when[32];
    ctime_r(&globals.gCreateDate, when);
    // ctime_r ends its text with a newline, which would break the message in two.
    when[strcspn(when, "\n")] = '\0';
    formatMessage(-10, globals.gArchive, label, globals.gVolumeType, when);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -10;
  }
  AD_MFS_VOLUME& mfs = volume.adv_vol_info.mfs;
  snprintf(mfs.fsv_mount_point, sizeof mfs.fsv_mount_point, "%s", path);
  char host[256];
  // A host name that does not fit its field is refused, since the copy below would cut it to a
  // different name.
  if (gethostname(host, sizeof host) != 0 || strlen(host) >= sizeof mfs.fsv_hostname) {
    formatMessage(MSG_SYSTEM_ERROR, label);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -11;
  }
  snprintf(mfs.fsv_hostname, sizeof mfs.fsv_hostname, "%s", host);
  if (ad_volume_put(&volume, globals.gDbProc1) < 0) return reportLibraryError(-1, ad_msg);
  formatMessage(2, volume.adv_volume_name, path);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return 0;
}

// Collects the rows with this name that pass the filters and changes one only when it is the sole
// match. Otherwise nothing is written, and several matches are listed for the user to narrow down.
int mfsUnmount(const char* name) {
  std::vector<AD_VOLUME> kept;
  AD_VOLUME volume;
  ad_volume_init(&volume, AD_MED_MFS);
  int rc = ad_volume_get(AD_VG_NAME, &volume, globals.gDbProc1, AD_MED_MFS, name);
  while (rc == 0) {
    // Stored as a copy, because the next call fills the same volume again.
    if (passes(volume)) kept.push_back(volume);
    rc = ad_volume_get(AD_VG_NEXT, &volume, globals.gDbProc1);
  }
  if (kept.empty()) {
    formatMessage(-9, name);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -9;
  }
  // After a failed read the list may be incomplete, so a single row in it does not prove that the
  // name is unique.
  if (rc < 0) return reportLibraryError(-1, ad_msg);
  if (kept.size() == 1) {
    AD_VOLUME& one = kept.front();
    // The row itself stays in the archive; only the host and the mount point are emptied.
    one.adv_vol_info.mfs.fsv_hostname[0] = '\0';
    one.adv_vol_info.mfs.fsv_mount_point[0] = '\0';
    if (ad_volume_put(&one, globals.gDbProc1) < 0) return reportLibraryError(-1, ad_msg);
    formatMessage(1, one.adv_volume_name);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return 0;
  }
  // The error goes to the log as well, the table of matches only to the screen.
  formatMessage(-7, static_cast<int>(kept.size()), name);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  formatMessage(3);
  for (const AD_VOLUME& v : kept) {
    formatRow(v);
    printMessage(msg, MSG_SCREEN);
  }
  formatMessage(4);
  printMessage(msg, MSG_SCREEN);
  return -7;
}
