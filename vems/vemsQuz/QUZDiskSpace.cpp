// Disk space handling: the oldest nights' frames move to the secondary disk, each
// leaving a symbolic link in its place, while the data disk is short of space.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "QUZ.h"
#include "QUZDiskSpace.h"
#include "TimeStamp.h"
#include "Tolmar.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsShellQuote.h"

// Keeps the data disk from filling by moving .fits files of the oldest nights to a secondary disk,
// each leaving a link at its old path. getEnvForDiskSpaceHandling checks the environment and fills
// these globals; handleFilesystems and writeDiskSpaceReport only read them, so it must run before
// they can have an effect. An empty secondary path turns the moving off. During a daily idle time
// a second, higher threshold can apply, for which the operational value and both times must be
// set.
std::string glob_secondaryQuzData;
// In MB, like the operational value. Zero turns the moving off.
float glob_criticalDiskSpace = 500;
float glob_operationalDiskSpace = 0;
std::string glob_idleTimeStart;
std::string glob_idleTimeStop;

namespace {

constexpr float DEFAULT_CRITICAL_MB = 500;
constexpr size_t MAX_NIGHTS = 1023;
constexpr int MAX_FILES = 50000;

// The whole text must be one finite number: "500" is taken, "500MB", "inf" and an empty text are
// not. On failure value is left unchanged.
bool readFloat(const char* text, float& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  return true;
}

bool isHourMinute(const char* text) {
  struct tm fields = {};
  const char* end = text ? ::strptime(text, "%H:%M", &fields) : nullptr;
  return end != nullptr && *end == '\0';
}

// Returns 0 for a usable directory. The fallback wants a directory with read, write and search
// permission for its owner.
int checkSecondary(const char* dir) {
  // The server's own directory check when the server exists, else the same checks.
  if (VEMC* server = dynamic_cast<VEMC*>(RCPW::rcpw())) return server->checkDirectory(dir);
  struct stat st;
  if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IRWXU) != S_IRWXU) return 1;
  return 0;
}

// MB available on the file system of path; false when it cannot be measured.
bool available(const char* path, float& mb) {
  float total = 0;
  return Tolmar::getFilesystemInfo(path, &total, &mb) == 0;
}

// UT, not local time, so the idle times are UT as well. Two digits each make text order the same
// as time order: "09:30" is before "10:00".
std::string nowHourMinute() {
  const time_t t = static_cast<time_t>(TimeStamp::now());
  struct tm fields = {};
  ::gmtime_r(&t, &fields);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", fields.tm_hour, fields.tm_min);
  return text;
}

std::vector<std::string> nightDirectories(const char* root, int& status) {
  std::vector<std::string> names;
  status = 0;
  DIR* dir = ::opendir(root);
  if (dir == nullptr) {
    status = sys_error("can't open directory: ", root);
    return names;
  }
  while (struct dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    // stat follows links, so a night that is itself a link to a directory is listed too.
    if (::stat((std::string(root) + "/" + n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (names.size() < MAX_NIGHTS) names.push_back(n);
  }
  ::closedir(dir);
  // Night names start with a four-digit year, so the alphabetical order puts the oldest first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Returns 0 when the settings are usable or not given at all, and an error when a given one is
// refused. The values are stored as they are accepted, so an error further down leaves the earlier
// ones set.
int getEnvForDiskSpaceHandling() {
  const char* secondary = std::getenv("QUZ_SECONDARY_DATA");
  if (secondary == nullptr || *secondary == '\0') return 0;
  if (checkSecondary(secondary) != 0)
    return fmt_error("QUZ_SECONDARY_DATA is invalid : %s", secondary);
  glob_secondaryQuzData = secondary;
  float critical = 0;
  // A missing or bad critical value only brings a warning and the default, unlike the operational
  // value below, which is refused when it cannot be read.
  if (!readFloat(std::getenv("QUZ_CRITICAL_DISK_SPACE"), critical) || critical <= 0) {
    log_message(
        "[WARNING] QUZ_CRITICAL_DISK_SPACE is not defined or invalid, using default value of 500 "
        "MB");
    critical = DEFAULT_CRITICAL_MB;
  }
  glob_criticalDiskSpace = critical;
  const char* operational = std::getenv("QUZ_OPERATIONAL_DISK_SPACE");
  if (operational == nullptr) return 0;
  float value = 0;
  if (!readFloat(operational, value))
    return fmt_error("QUZ_OPERATIONAL_DISK_SPACE is invalid : %s", operational);
  // The idle threshold exists to start moving earlier than the critical one would. With 500
  // critical, 2000 is accepted and 500 is not.
  if (value <= critical)
    return fmt_error(
        "QUZ_OPERATIONAL_DISK_SPACE (%.1f) should be greater than "
        "QUZ_CRITICAL_DISK_SPACE (%.1f)",
        static_cast<double>(value), static_cast<double>(critical));
  glob_operationalDiskSpace = value;
  const char* start = std::getenv("QUZ_IDLE_TIME_START");
  // Still a success: without both times the operational value is kept but never applied.
  if (start == nullptr) {
    log_message("[WARNING] QUZ_IDLE_TIME_START is not defined");
    return 0;
  }
  if (!isHourMinute(start)) return fmt_error("QUZ_IDLE_TIME_START is invalid : %s", start);
  const char* stop = std::getenv("QUZ_IDLE_TIME_STOP");
  if (stop == nullptr) {
    log_message("[WARNING] QUZ_IDLE_TIME_STOP is not defined");
    return 0;
  }
  // Compared as text, and stop must be later than start. A window over midnight such as "22:00" to
  // "06:00" is therefore refused.
  if (!isHourMinute(stop) || std::strcmp(stop, start) <= 0)
    return fmt_error("QUZ_IDLE_TIME_STOP is invalid : %s", stop);
  // Set together, after both have passed, so there is never a start without a stop.
  glob_idleTimeStart = start;
  glob_idleTimeStop = stop;
  return 0;
}

void writeDiskSpaceReport(std::ostream& os) {
  if (glob_secondaryQuzData.empty()) {
    os << "Secondary data path: _not_defined_\n";
    return;
  }
  os << "Secondary data path: " << glob_secondaryQuzData << "\n";
  os << "Critical disk space: " << glob_criticalDiskSpace << " MB\n";
  // The same condition as in handleFilesystems, so the report shows the idle settings only when
  // they are in force.
  if (glob_operationalDiskSpace > 0 && !glob_idleTimeStart.empty() && !glob_idleTimeStop.empty()) {
    os << "Operational disk space: " << glob_operationalDiskSpace << " MB\n";
    os << "Idle time start: " << glob_idleTimeStart << "\n";
    os << "Idle time stop: " << glob_idleTimeStop << "\n";
  }
}

int QUZ::replaceDataFileWithLink(const char* src, const char* dest) {
  // The mv command also works between two file systems, where a plain rename fails. Both paths are
  // quoted for the shell.
  const std::string cmd = "mv -f " + vemsShellQuote(src) + " " + vemsShellQuote(dest);
  if (runCommand(cmd.c_str()) != 0) return fmt_sys_error("can't move file %s to %s", src, dest);
  // Follows the move because symlink does not replace an existing name.
  if (::symlink(dest, src) != 0) return fmt_sys_error("can't create symbolic link %s", src);
  return 0;
}

// Moves frames until the data disk is above the threshold or the secondary disk has no more room
// than it. Returns 0 when there is nothing to do, and 1 when the space cannot be measured.
int QUZ::handleFilesystems() {
  if (glob_secondaryQuzData.empty() || glob_criticalDiskSpace == 0) return 0;
  const char* root = quzData_.quzData();
  const char* secondary = glob_secondaryQuzData.c_str();
  float threshold = glob_criticalDiskSpace;
  const char* thresholdName = "QUZ_CRITICAL_DISK_SPACE";
  if (glob_operationalDiskSpace > 0 && !glob_idleTimeStart.empty() && !glob_idleTimeStop.empty()) {
    const std::string now = nowHourMinute();
    // Both ends count, to the minute: with a stop of "06:00" the window lasts until 06:00:59.
    if (now >= glob_idleTimeStart && now <= glob_idleTimeStop) {
      threshold = glob_operationalDiskSpace;
      thresholdName = "QUZ_OPERATIONAL_DISK_SPACE";
    }
  }
  float rootMb = 0, secondaryMb = 0;
  if (!available(root, rootMb) || !available(secondary, secondaryMb)) return 1;
  // Moving helps only towards the emptier disk. With a threshold of 500 MB, 400 MB on the data
  // disk and 300 MB on the secondary, nothing is moved.
  if (rootMb > threshold || rootMb >= secondaryMb) return 0;
  log_message(
      "[WARNING] the available disk space on %s (%.1f MB) is less than the threshold %s (%.1f "
      "MB). Trying to free some space by moving data files to %s.",
      root, static_cast<double>(rootMb), thresholdName, static_cast<double>(threshold), secondary);
  int status = 0;
  const std::vector<std::string> nights = nightDirectories(root, status);
  if (status != 0) return status;
  const char* suffixes[] = {"fits", nullptr};
  int moved = 0;
  double movedMb = 0;
  bool stop = false;
  for (const std::string& night : nights) {
    if (stop) break;
    const std::string nightDir = std::string(root) + "/" + night;
    // Only .fits files are candidates. The list may be null, which the loop condition below allows
    // for.
    char** list = getDirectoryListing(nightDir.c_str(), suffixes, nullptr, MAX_FILES);
    for (char** entry = list; list && *entry && !stop; ++entry) {
      const char* base = fileBasename(*entry);
      if (std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) continue;
      struct stat st;
      // A frame moved before is a link now: it stays where it is.
      if (::lstat(*entry, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // Measured again before each file, since every move and every frame arriving meanwhile
      // changes it. This keeps the moving to what is needed.
      if (!available(root, rootMb)) {
        freeDirectoryListing(list);
        return 1;
      }
      if (rootMb > threshold) {
        log_message(
            "the available disk space on %s (%.1f MB) is greater than %s (%.1f MB). Resuming "
            "normal operations.",
            root, static_cast<double>(rootMb), thresholdName, static_cast<double>(threshold));
        stop = true;
        break;
      }
      if (!available(secondary, secondaryMb)) {
        freeDirectoryListing(list);
        return 1;
      }
      // Beyond this point the secondary disk would become the fuller of the two.
      if (rootMb >= secondaryMb) {
        log_message(
            "[WARNING] not moving files to %s because the available disk space (%.1f MB) is less "
            "than on %s (%.1f MB)",
            secondary, static_cast<double>(secondaryMb), root, static_cast<double>(rootMb));
        stop = true;
        break;
      }
      const std::string targetDir = std::string(secondary) + "/" + night;
      // An existing directory is the usual case from the second file of a night onwards.
      if (::mkdir(targetDir.c_str(), 0777) != 0 && errno != EEXIST) {
        sys_error("Can't create directory:", targetDir.c_str());
        freeDirectoryListing(list);
        return 0;
      }
      const std::string target = targetDir + "/" + base;
      // A file that cannot be moved is left out of the totals, and the loop goes on with the next
      // one.
      if (replaceDataFileWithLink(*entry, target.c_str()) == 0) {
        // The size comes from the lstat before the move; by now the entry is a link.
        movedMb += static_cast<double>(st.st_size) / 1048576.0;
        ++moved;
        if (verbose_) log_message("Moved %s to %s", *entry, target.c_str());
      }
    }
    // Also reached when the inner loop was left by break. The early returns above free the list
    // themselves.
    freeDirectoryListing(list);
  }
  if (verbose_ && moved > 0)
    log_message("Moved %d files (%.1f mbytes) from %s to %s", moved, movedMb, root, secondary);
  return 0;
}
