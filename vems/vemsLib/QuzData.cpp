/*
 * Builds and takes apart paths of the form root/night/file, maps file types to suffixes, and works
 * out new names for FITS frames. The constructor settles the root once; the path methods then join
 * it with a night, taken from a TimeStamp or from the caller, and a base name. Full-path buffers
 * passed without a size are taken to hold PATH_SIZE bytes. The static methods and free functions
 * use no object.
 */
#include "QuzData.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FitsIO.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

constexpr size_t PATH_SIZE = 1024;

// Tries mkdir first and looks at an existing entry only afterwards, so two tasks making the same
// night directory at once both succeed. An existing entry that is not a directory is an error.
// Just the last level is made: the parent must exist.
int makeDirectory(const char* path) {
  if (::mkdir(path, 0777) == 0) return 0;
  struct stat st;
  if (errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return sys_error("can't create QUZ data directory: ", path);
}

// snprintf returns the length it wanted to write, so a cut path is reported as 1. With size 1024,
// 1023 characters fit and 1024 do not.
int joinPath(char* out, size_t size, const char* a, const char* b) {
  int n = std::snprintf(out, size, "%s/%s", a, b);
  return n < 0 || static_cast<size_t>(n) >= size ? 1 : 0;
}

bool exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

}  // namespace

bool isPlainFileName(const char* name) {
  if (name == nullptr || *name == '\0' || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0)
    return false;
  // iscntrl needs a non-negative value, hence the cast for bytes above 127.
  for (const char* p = name; *p; ++p)
    if (*p == '/' || std::iscntrl(static_cast<unsigned char>(*p))) return false;
  return true;
}

QuzData::QuzData(const char* root) : quzData_(nullptr), owned_(false) {
  if (root == nullptr || *root == '\0') root = std::getenv("QUZ_DATA");
  if (root == nullptr || *root == '\0') root = ".";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  char buf[PATH_MAX];
  int changed = 0;
  // If the path is unchanged or the call fails, the object keeps the pointer it started from: the
  // caller's string, the environment's or the literal ".". That string must then outlive the
  // object. owned_ tells the destructor whether there is a copy to free.
  if (fileAbsPath(root, buf, sizeof buf, changed) == 0 && changed) {
    quzData_ = ::strdup(buf);
    owned_ = true;
  } else {
    quzData_ = root;
  }
}

QuzData::~QuzData() {
  if (owned_) std::free(const_cast<char*>(quzData_));
}

int QuzData::getDir(char* dir, size_t size, const char* subDir, int create) const {
  if (subDir == nullptr || *subDir == '\0') return 1;
  if (joinPath(dir, size, quzData_, subDir) != 0) return 1;
  if (create) return makeDirectory(dir) == 0 ? 0 : 1;
  return 0;
}

// The time stamp's status is tested first, so a night is taken only from a valid one.
int QuzData::getDir(char* dir, size_t size, const TimeStamp& t, int create) const {
  if (t.status() != 0) return 1;
  return getDir(dir, size, t.getNight(), create);
}

// The name is root/night/id.timestamp.fits. A null id counts as empty, which makes the base name
// begin with a dot.
int QuzData::getFitsFilename(char* filename, const char* id, const TimeStamp& t, int create) const {
  char dir[PATH_SIZE];
  if (t.status() != 0 || getDir(dir, sizeof dir, t, create) != 0) return 1;
  int n = std::snprintf(filename, PATH_SIZE, "%s/%s.%s.fits", dir, id ? id : "", t.getTimeStamp());
  return n < 0 || static_cast<size_t>(n) >= PATH_SIZE ? 1 : 0;
}

int QuzData::getQuzFilename(char* filename, char* night, int /*type*/, const char* baseFilename,
                            int create) const {
  TimeStamp now;
  if (now.status() != 0) return 1;
  // Written before the base name is checked, so the caller has the night even when a later step
  // returns 1.
  std::strcpy(night, now.getNight());
  if (!isPlainFileName(baseFilename)) return 1;
  char dir[PATH_SIZE];
  if (getDir(dir, sizeof dir, night, create) != 0) return 1;
  return joinPath(filename, PATH_SIZE, dir, baseFilename);
}

int QuzData::getSubscrFilename(char* filename, const char* night, int /*type*/,
                               const char* baseFilename, int create) const {
  // The night comes from the caller here, not from the clock, so it must pass the same test as the
  // base name: each may be just one path component.
  if (!isPlainFileName(night) || !isPlainFileName(baseFilename)) return 1;
  char dir[PATH_SIZE];
  if (joinPath(dir, sizeof dir, quzData_, night) != 0) return 1;
  if (create && makeDirectory(dir) != 0) return 1;
  return joinPath(filename, PATH_SIZE, dir, baseFilename);
}

// The result points into the argument and is not to be freed. With root /data,
// /data/2024-03-05/a.fits gives /2024-03-05/a.fits, leading slash included.
const char* QuzData::relativePathname(const char* absolutePathname) const {
  if (absolutePathname == nullptr) return nullptr;
  const char* at = std::strstr(absolutePathname, quzData_);
  return at ? at + std::strlen(quzData_) : nullptr;
}

// No separator is added: the relative path brings its own leading slash, so /data and
// /2024-03-05/a.fits join to the full path.
void QuzData::absolutePathname(const char* relativePathname, char* out) const {
  std::snprintf(out, PATH_SIZE, "%s%s", quzData_, relativePathname ? relativePathname : "");
}

int QuzData::getDayDirectory(const char* absolutePathname, char* dayDir) const {
  const char* rel = relativePathname(absolutePathname);
  // More than 10 characters leave at least 10 after a leading slash is skipped, so the copy below
  // stays inside the string.
  if (rel != nullptr && std::strlen(rel) > 10) {
    const char* p = rel[0] == '/' ? rel + 1 : rel;
    struct tm fields = {};
    char day[11];
    std::memcpy(day, p, 10);
    day[10] = '\0';
    // strptime must consume all ten characters. From /2024-3-5/a.fits the piece is "2024-3-5/a",
    // parsing stops at the slash and the day is rejected.
    const char* end = ::strptime(day, "%Y-%m-%d", &fields);
    if (std::strlen(p) >= 10 && end != nullptr && *end == '\0') {
      std::strcpy(dayDir, day);
      return 0;
    }
  }
  log_message(" [WARNING] expected the format YYYY-MM-DD as day directory instead of %s",
              absolutePathname ? absolutePathname : "");
  // Even on failure dayDir holds a directory name, so callers that ignore the status still have
  // one.
  std::strcpy(dayDir, "rcp");
  return 1;
}

const char* QuzData::fileSuffix(const char* name) {
  // The base name is taken first so that a dot in a directory is not mistaken for a suffix:
  // /data/v1.2/frame gives "".
  const char* base = fileBasename(name);
  const char* dot = std::strrchr(base, '.');
  return dot ? dot + 1 : "";
}

const char* QuzData::getSuffix(int type) {
  switch (type) {
    case FITSFRAME:
      return "fits";
    case PAFFILE:
      return "paf";
    case OPERATIONSLOG:
      return "log";
    case ALLFILES:
      return "*";
    // Named by exclusion: these are the three suffixes to which getTypefromSuffix gives a type of
    // their own.
    case OTHERSFILE:
      return "!fits,!log,!paf";
    default:
      fmt_error("unknown message file type: %d", type);
      return nullptr;
  }
}

// The list and its strings are heap copies, to be released with freeSuffixesList. ALLFILES and
// OTHERSFILE give a list holding just the terminator; null is kept for an unknown type or lack of
// memory.
char** QuzData::getSuffixesList(int type) {
  static const char* const fits[] = {"fits", "tfits", nullptr};
  static const char* const paf[] = {"paf", nullptr};
  static const char* const log[] = {"log", nullptr};
  static const char* const every[] = {nullptr};
  const char* const* names = nullptr;
  switch (type) {
    case FITSFRAME:
      names = fits;
      break;
    case PAFFILE:
      names = paf;
      break;
    case OPERATIONSLOG:
      names = log;
      break;
    case ALLFILES:
    case OTHERSFILE:
      names = every;
      break;
    default:
      fmt_error("unknown message file type: %d", type);
      return nullptr;
  }
  size_t count = 0;
  while (names[count]) ++count;
  // calloc zeroes the extra slot, which becomes the terminator.
  char** list = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) list[i] = ::strdup(names[i]);
  return list;
}

void QuzData::freeSuffixesList(char** list) {
  if (list == nullptr) return;
  for (char** p = list; *p; ++p) std::free(*p);
  std::free(list);
}

const char* QuzData::getBasenamePlusDir(const char* absolutePathname) {
  if (absolutePathname == nullptr) return nullptr;
  const char* base = fileBasename(absolutePathname);
  if (base == absolutePathname) return base;
  const char* p = base - 1;  // the "/" before the base name
  while (p > absolutePathname && p[-1] != '/') --p;
  return p;
}

// mjd is left untouched when the name has no valid time stamp.
int QuzData::getTimeStamp(const char* filename, double& mjd) {
  TimeStamp t(filename);
  if (t.status() != 0) return 1;
  mjd = t.mjd();
  return 0;
}

int QuzData::checkTimeStamp(const char* filename) { return TimeStamp(filename).status(); }

int QuzData::compareFilenames(const char* p1, const char* p2) {
  TimeStamp t1(fileBasename(p1)), t2(fileBasename(p2));
  // 0 therefore means either equal times or a name that could not be dated.
  if (t1.status() != 0 || t2.status() != 0) return 0;
  return t1.mjd() < t2.mjd() ? -1 : t1.mjd() > t2.mjd() ? 1 : 0;
}

int QuzData::getDateTime(double mjd, struct tm& fields, double& secs) {
  return TimeStamp(mjd).getTmTime(fields, secs);
}

// Takes a file name or a bare suffix: "a.fits" and "fits" both give FITSFRAME. The comparison is
// case-sensitive, and type is not written on error.
int getTypefromSuffix(const char* text, FileType* type) {
  if (text == nullptr) return error("Invalid input as file Suffix", "", 0);
  const char* dot = std::strrchr(text, '.');
  const char* suffix = dot ? dot + 1 : text;
  if (*suffix == '\0') return error("Invalid file suffix type", "", 0);
  if (std::strcmp(suffix, "fits") == 0)
    *type = FITSFRAME;
  else if (std::strcmp(suffix, "log") == 0)
    *type = OPERATIONSLOG;
  else if (std::strcmp(suffix, "paf") == 0)
    *type = PAFFILE;
  else
    *type = OTHERSFILE;
  return 0;
}

// A slash is replaced too, so the result is a single path component: "NGC 1/a" with '_' becomes
// "NGC_1_a".
void replaceMetachars(char* name, char c) {
  if (name == nullptr) return;
  for (char* p = name; *p; ++p) {
    unsigned char u = static_cast<unsigned char>(*p);
    if (!std::isalnum(u) && *p != '-' && *p != '.' && *p != ':' && *p != '_') *p = c;
  }
}

bool isReduced(FitsIO* fitsio) {
  return fitsio != nullptr && fitsio->get("HIERARCH ZEB PRO CATG") != nullptr;
}

// Works out the name and writes it over renamedFile; nothing is moved on disk here. PREFIX numbers
// from _0001 at once, while KEYWORD tries the plain name first and numbers only on a clash.
int getRenamedFitsName(FitsIO* fitsio, RenameScheme scheme, const char* renameString,
                       char* renamedFile) {
  if (scheme == NORENAME) return 0;
  if (renamedFile == nullptr || renameString == nullptr) return 1;
  std::string base = renameString;
  bool numbering = true;
  if (scheme == KEYWORD) {
    const char* value = fitsio ? fitsio->get(renameString) : nullptr;
    if (value == nullptr || *value == '\0') {
      log_message(value == nullptr ? "[WARNING] keyword %s was not found in %s. File not renamed"
                                   : "[WARNING] keyword %s was empty in %s. File not renamed",
                  renameString, renamedFile);
      // The frame keeps its own base name. Numbering is off because the received file itself may
      // already stand at that path and must not count as a clash.
      base = fileBasename(renamedFile);
      numbering = false;
    } else {
      base = value;
    }
  }
  std::string cleaned = base;
  replaceMetachars(&cleaned[0], '_');
  // The suffix is cut because the formats below add it again; "a.fits" would otherwise become
  // "a.fits.fits".
  const size_t fits = cleaned.find(".fits");
  if (fits != std::string::npos) cleaned.resize(fits);

  std::string dir = renamedFile;
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  const char* prefix = isReduced(fitsio) ? "R." : "";

  char candidate[PATH_SIZE];
  int number = 1;
  if (scheme == KEYWORD)
    std::snprintf(candidate, sizeof candidate, "%s/%s%s.fits", dir.c_str(), prefix,
                  cleaned.c_str());
  else
    std::snprintf(candidate, sizeof candidate, "%s/%s%s_%04d.fits", dir.c_str(), prefix,
                  cleaned.c_str(), number++);
  while (numbering && exists(candidate)) {
    // number is the next one to try, so the last name tested is _9998; if that exists too, number
    // is 9999 and the search ends.
    if (number > 9998) {
      fmt_error("impossible to find a unique file with basename %s for file %s", cleaned.c_str(),
                renamedFile);
      return 1;
    }
    std::snprintf(candidate, sizeof candidate, "%s/%s%s_%04d.fits", dir.c_str(), prefix,
                  cleaned.c_str(), number++);
  }
  std::strcpy(renamedFile, candidate);
  return 0;
}
