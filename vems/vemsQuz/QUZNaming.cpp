// Names of files other than raw frames, parameter-file keywords, and the keyword and
// checksum writes of a frame.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "FitsIO.h"
#include "QUZ.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

// Finds free names for files other than raw frames, reads keys of parameter files, and writes the
// keywords and checksum of a frame. getNoFitsUniqueFileName() takes the night of a parameter file
// from its dates through getPAFKeyString(), which strips the quotes from what getPAFKey() finds.
// If the resulting name is taken, it tries numbered variants. addKeyword() and computeChecksum()
// work on an open frame and return nonzero on failure, which the caller has to check.
constexpr size_t PATH_SIZE = 1024;
constexpr int MAX_VARIANTS = 30;

// lstat() does not follow links, so a symbolic link with a missing target also counts as a taken
// name.
bool exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

}  // namespace

int QUZ::getNoFitsUniqueFileName(const char*, char* id, int type, const char* sourcePathname,
                                 const char* curname, char* filename) {
  int rc;
  if (type == PAFFILE) {
    std::string when;
    // The date of the last change has priority, and the creation date serves when it is missing or
    // empty. If neither can be used, the current time gives the night.
    if (getPAFKeyString(sourcePathname, "PAF.LCHG.DAYTIM", when) != 0 || when.empty())
      getPAFKeyString(sourcePathname, "PAF.CRTE.DAYTIM", when);
    TimeStamp stamp(when.c_str());
    if (when.empty() || stamp.status() != 0) {
      log_message("%s: error extracting the night from %s. Using the current night", name_,
                  curname);
      stamp = TimeStamp();
      if (stamp.status() != 0) return 1;
    }
    // Set before the name is built, since the call below takes the night from id.
    std::snprintf(id, 11, "%s", stamp.getNight());
    rc = quzData_.getSubscrFilename(filename, id, type, curname, 1);
  } else {
    rc = quzData_.getQuzFilename(filename, id, type, curname, 1);
  }
  if (rc != 0) return rc;
  if (!exists(filename)) return 0;
  const std::string path = filename;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/a.b/file" has no suffix, and a variant
  // could not be formed from it.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    fmt_error("%s: File %s got no suffix", name_, curname);
    return 1;
  }
  const std::string stem = path.substr(0, dot);
  const std::string suffix = path.substr(dot + 1);
  const std::string shown = std::string(fileBasename(stem.c_str())) + "." + suffix;
  log_message("%s: [WARNING] received file %s already existing. Searching for a unique filename",
              name_, shown.c_str());
  // For x.paf the names x_1.paf to x_30.paf are tried, and the first free one is taken. When all
  // are in use the file is refused.
  for (int n = 1; n <= MAX_VARIANTS; ++n) {
    char candidate[PATH_SIZE];
    std::snprintf(candidate, sizeof candidate, "%s_%d.%s", stem.c_str(), n, suffix.c_str());
    if (!exists(candidate)) {
      log_message("%s: [WARNING] New filename generated for %s is %s", name_, shown.c_str(),
                  candidate);
      std::snprintf(filename, PATH_SIZE, "%s", candidate);
      return 0;
    }
  }
  fmt_error("%s: Impossible to generate a unique filename for %s. Probably it has been sent twice",
            name_, shown.c_str());
  createBadFilename(filename, id_, baddir_, curname, true);
  return 1;
}

// The first line that gives a value wins. Lines starting with '#' are skipped.
int QUZ::getPAFKey(const char* filename, const char* key, std::string& val) {
  std::ifstream in(filename);
  if (!in) return error("can't open file for reading", filename, 0);
  std::string line;
  // The key becomes part of the scan format, so it must not contain a percent sign. The width 1023
  // leaves room for the terminator in value, and the value ends at the first white space.
  const std::string format = std::string(key) + " %1023s";
  while (std::getline(in, line)) {
    if (line.size() > 1024) line.resize(1024);
    if (line.empty() || line[0] == '#') continue;
    char value[1024];
    if (std::sscanf(line.c_str(), format.c_str(), value) == 1) {
      val = value;
      return 0;
    }
  }
  return fmt_error("Keyword %s not found in file %s", key, filename);
}

int QUZ::getPAFKeyString(const char* filename, const char* key, std::string& val) {
  std::string raw;
  if (getPAFKey(filename, key, raw) != 0) return 1;
  // The value must start with a quote and have another one later. "abc" with its quotes has the
  // last one at 4, and three characters from 1 are kept. An empty pair of quotes gives an empty
  // string and success.
  const size_t last = raw.rfind('"');
  if (raw.empty() || raw[0] != '"' || last == 0)
    return fmt_error("Keyword %s has value %s", key, raw.c_str());
  val = raw.substr(1, last - 1);
  return 0;
}

// valueRead gets the value found before any write, or an empty string. Without update a present
// keyword is left alone, and that counts as success.
int QUZ::addKeyword(FitsIO* fitsio, const char* keyword, const char* value, const char* comment,
                    bool update, std::string& valueRead) {
  const char* present = fitsio->get(keyword);
  valueRead = present ? present : "";
  if (present != nullptr && !update) return 0;
  if (verbose_)
    log_message("%s: adding FITS keyword: %s=%s / %s", fileBasename(fitsio->filename().c_str()),
                keyword, value, comment);
  return fitsio->put(keyword, value, comment) == 0 ? 0 : 1;
}

int QUZ::computeChecksum(const char* sourcePathname, FitsIO* fitsio, bool writeKey) {
  // Without writeKey nothing is computed and the call succeeds.
  if (!writeKey) return 0;
  if (fitsio->writeChecksum() != 0) return error("adding checksum to", sourcePathname, 0);
  if (verbose_) log_message("updated checksum in %s", sourcePathname);
  return 0;
}
