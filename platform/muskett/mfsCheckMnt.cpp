/*
 * Resolves a path to a real directory, climbs from there towards the root until a marker file
 * turns up, and parses that marker. Failures leave their reason in one static buffer, which the
 * next probe clears, so the message has to be read before probing again.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "muskett.h"

namespace {

char message[1024];

int fail(const char* format, const std::string& what) {
  snprintf(message, sizeof message, format, what.c_str());
  return -1;
}

bool readLine(FILE* fp, std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(fp)) != EOF && c != '\n') line += static_cast<char>(c);
  // A last line without a line end still counts, and so does an empty line; only an end of file
  // with nothing read stops the caller.
  return c != EOF || !line.empty();
}

bool parseDate(const std::string& text, time_t* when) {
  struct tm tm = {};
  // Catches trailing text: "2024/03/05 10:00:00Z" converts seven items instead of six and is
  // refused.
  char rest;
  if (sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
             &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) != 6)
    return false;
  // struct tm counts years from 1900 and months from 0, so 2024/03 becomes 124 and 2.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // Lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  *when = mktime(&tm);
  return *when != static_cast<time_t>(-1);
}

int readMarker(const std::string& marker, char* label, time_t* created, char* fileSystem) {
  FILE* fp = fopen(marker.c_str(), "r");
  if (!fp) return fail("Cannot read the volume marker %s.", marker);
  std::string line, name, date, fs;
  bool haveLabel = false;
  while (readLine(fp, line)) {
    if (line.rfind("label=", 0) == 0) {
      name = line.substr(6);
      haveLabel = true;
    } else if (line.rfind("created=", 0) == 0) {
      date = line.substr(8);
    } else if (line.rfind("filesystem=", 0) == 0) {
      fs = line.substr(11);
    }
  }
  fclose(fp);
  if (!haveLabel || name.empty() || name.size() > 32)
    return fail("The volume marker %s has no label of 1 to 32 characters.", marker);
  if (fs.empty() || fs.size() > 10)
    return fail("The volume marker %s has no file-system name of 1 to 10 characters.", marker);
  if (!parseDate(date, created))
    return fail("The volume marker %s has no creation date YYYY/MM/DD HH:MM:SS.", marker);
  // The sizes are the checked limits of 32 and 10 characters plus the null, so nothing is cut.
  // Both texts are written only once all checks have passed.
  snprintf(label, 33, "%s", name.c_str());
  snprintf(fileSystem, 11, "%s", fs.c_str());
  return 0;
}

}  // namespace

const char* mfs_get_message() { return message; }

int mfs_check_mnt(const char* path, char* label, time_t* created, char* fileSystem) {
  message[0] = '\0';
  char resolved[PATH_MAX];
  if (!path || !realpath(path, resolved)) return fail("Path %s does not exist.", path ? path : "");
  std::string dir = resolved;
  struct stat st;
  // A file is looked up from the directory that holds it.
  if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) dir = dir.substr(0, dir.rfind('/'));
  for (;;) {
    // Cutting "/cdrom" at its last slash leaves an empty text, which stands for the root.
    if (dir.empty()) dir = "/";
    std::string marker = (dir == "/" ? "" : dir) + "/" + MFS_MARKER_NAME;
    // The nearest marker decides: a malformed one fails the probe and the climb does not go on.
    if (access(marker.c_str(), F_OK) == 0) return readMarker(marker, label, created, fileSystem);
    if (dir == "/") break;
    dir = dir.substr(0, dir.rfind('/'));
  }
  return fail("Path %s is not on a mounted removable volume.", path);
}
