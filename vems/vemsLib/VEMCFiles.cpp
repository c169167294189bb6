// Where a received file belongs, the bad-file tree of refused files, and asking the
// server once more for a refused file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FitsIO.h"
#include "TimeStamp.h"
#include "VEMC.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

// Capacity that the filename and archiveName buffers handed in by callers must have, since the
// writes into them are bounded by this size and not by the real one.
constexpr size_t PATH_SIZE = 1024;
constexpr double FIRST_ARCHIVE_MJD = 48347;

// The MJD a FITS frame's file field names: five digits, a point, more (e.g. 53005.5).
bool mjdOf(const char* curname, double& mjd) {
  // The length test comes before the look at index 5, so a short name is never read past its end.
  // "53005.5" passes; "5300.55" parses as a number too, but its sixth character is '5' and not the
  // point, so it is refused.
  return curname != nullptr && std::sscanf(curname, "%lf", &mjd) == 1 && std::strlen(curname) > 5 &&
         curname[5] == '.' && mjd > FIRST_ARCHIVE_MJD;
}

}  // namespace

int VEMC::verifyFrame(const Mem& header) {
  // A header counts as a frame when FitsIO can build an object from it. The object serves for this
  // test alone and is freed on return; the cast is there because initialize takes a non-const Mem.
  std::unique_ptr<FitsIO> fits(FitsIO::initialize(const_cast<Mem&>(header)));
  return fits ? 0 : 1;
}

int VEMC::verifyPAFFile(const Mem&) { return 0; }

int VEMC::verifyOperationsLog(const Mem&) { return 0; }

// Chooses the path of an incoming file in one of three ways and copies it to archiveName, so both
// names are equal on return. A dated FITS frame goes by its MJD. A FITS frame without a usable
// date takes the subscriber naming even when no QUZ host is set; other types take it only with a
// host.
int VEMC::getArchFileName(const char*, char* id, int type, const char*, const char* curname,
                          char* filename, char* archiveName, int& deleteFlag, int&) {
  deleteFlag = cleanupFiles_ ? 1 : 0;
  double mjd = 0;
  int status;
  if (type == FITSFRAME && mjdOf(curname, mjd)) {
    // The id ends up in the frame's name: it must not lead out of the night directory.
    status = isPlainFileName(id) ? getFitsFilename(filename, id, mjd, 1) : 1;
    // Follows only frames that got a valid name, so a refused frame leaves the previous night in
    // place.
    if (status == 0)
      std::snprintf(ingestNight_, sizeof ingestNight_, "%s", TimeStamp(mjd).getNight());
  } else if (quzHost_ != nullptr || type == FITSFRAME) {
    status = quzData_.getSubscrFilename(filename, id, type, curname, 1);
  } else {
    status = quzData_.getQuzFilename(filename, id, type, curname, 1);
  }
  if (status != 0) {
    // Refused: the name is kept only as the text by which the file is asked for again.
    std::snprintf(filename, PATH_SIZE, "%s/%s/%s", quzData_.quzData(), id ? id : "",
                  curname ? curname : "");
  }
  std::snprintf(archiveName, PATH_SIZE, "%s", filename);
  return status;
}

// Works in two modes, and filename is filled in both. With create it makes tonight's directory and
// returns 0 whether or not the file exists. Without it, 0 means that a readable file of that name
// already lies in tonight's directory.
int VEMC::createBadFilename(char* filename, const char*, const char* rootDir,
                            const char* baseFilename, bool create) {
  TimeStamp now;
  if (now.status() != 0 || rootDir == nullptr) return 1;
  const std::string dir = std::string(rootDir) + "/" + now.getNight();
  std::snprintf(filename, PATH_SIZE, "%s/%s", dir.c_str(), baseFilename ? baseFilename : "");
  if (create) {
    // EEXIST is the normal case from the second refused file of a night on. Just one level is
    // made, so rootDir itself must exist.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
      return sys_error("can't create QUZ data directory: ", dir.c_str());
    return 0;
  }
  if (::access(filename, R_OK) == 0) return 0;
  if (verbose_ >= 2)
    log_message("%s: [WARNING] file %s does not exist or is not readable", name_, filename);
  return 1;
}

int VEMC::moveBaddir(const char* filename, const char* bulkFilename) {
  if (baddir_ == nullptr) {
    ::unlink(filename);
    log_message("%s: [WARNING} File %s removed because no Bad dir defined", name_, filename);
    return 0;
  }
  // The original name is preferred because requestFile later looks for the refused file under that
  // same base name.
  const char* base = fileBasename(bulkFilename && *bulkFilename ? bulkFilename : filename);
  char badfile[PATH_SIZE];
  if (createBadFilename(badfile, id_, baddir_, base, true) != 0)
    return fmt_sys_error("can't build bad file for %s", filename);
  // A rename cannot cross file systems, so the bad tree has to share one with the received file. A
  // bad file of the same name from the same night is replaced.
  if (std::rename(filename, badfile) != 0)
    return fmt_sys_error("can't rename bad file %s to %s", filename, badfile);
  fmt_error("%s: Moved file %s to %s", name_, filename, badfile);
  return 0;
}

// The lookup in the bad tree must come before moveBaddir, which creates the very file the lookup
// searches for. The first refusal of a night thus sends a request and the second one does not;
// after a change of night the file may be asked for again. The status is that of sendToQuz, or 0
// when nothing was sent.
int VEMC::requestFile(const char* filename, const char* bulkFilename, int, const char*) {
  int status = 0;
  char badfile[PATH_SIZE];
  if (quzHost_ == nullptr || std::strcmp(name_, "Lumbrel") == 0) {
    moveBaddir(filename, bulkFilename);
  } else if (bulkFilename == nullptr || *bulkFilename == '\0') {
    log_message("%s: [WARNING] no original filename for %s. REQUEST impossible", name_, filename);
    moveBaddir(filename, nullptr);
  } else if (baddir_ != nullptr &&
             createBadFilename(badfile, id_, baddir_, fileBasename(bulkFilename), false) == 0) {
    // Refused before tonight already: asking again could go on without end.
  } else {
    const char* relative = quzData_.relativePathname(bulkFilename);
    const std::string path = relative ? relative : "";
    log_message("%s: Requesting %s to QUZ", name_, path.c_str());
    status = sendToQuz(("REQUEST\t" + path).c_str());
    moveBaddir(filename, bulkFilename);
  }
  ::unlink(filename);
  if (verbose_ >= 2) log_message("%s: Removed %s", name_, filename);
  return status;
}
