// Frame intake: whether a delivered file is taken, under which archive name, the
// frame's keywords and checksum, and what becomes of a refused file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FitsIO.h"
#include "QUZ.h"
#include "QuzClient.h"
#include "TimeStamp.h"
#include "VemsAtomicFile.h"
#include "utilFITS_SIZE.h"
#include "vemsLogText.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsShellCommand.h"
#include "vemsShellQuote.h"

namespace {

// Decides the fate of a delivered file. getArchFileName() checks sender, size and FITS layout,
// then picks a name: raw frames of a supplier go through nameRawFrame(), which also runs the check
// command, resolves name clashes by chip and seals the frame with keywords and checksum. Its
// status code then says what is wrong with a refused file, and requestFile() turns that code into
// the name under which the file is put aside. An accepted file ends in received(), which makes it
// read-only, forwards it and journals it. deliveredName_ carries the supplier's name for the file
// from the first step to requestFile().
constexpr size_t PATH_SIZE = 1024;
constexpr unsigned CHECK_TIME_OUT = 60;

const char* const CHIP_KEYS[][2] = {{"HIERARCH ZEB DET CHIP1 ID", "DET CHIP1 ID"},
                                    {"HIERARCH ZEB DET CHIP ID", "DET CHIP ID"},
                                    {"HIERARCH ZEB DET NAME", "DET NAME"}};

// The prefix of a refused file's new name. A code without a case of its own gives the plain "E".
const char* badCode(int code) {
  switch (code) {
    case EMPTY_BULK_VEMS_CODE:
      return "ENULL";
    case NO_MJD_VEMS_CODE:
      return "EMJD";
    case BAD_FITS_VEMS_CODE:
    case BAD_SIZE_VEMS_CODE:
      return "EFITS";
    case DUP_FILE_VEMS_CODE:
      return "EDUP";
    default:
      return "E";
  }
}

}  // namespace

// Suppliers are the clients registered as such. A server without an upstream host also accepts
// unregistered names that begin with PELNOVEMC and go on: "PELNOVEMC1" passes, "PELNOVEMC" alone
// does not.
bool QUZ::isSupplier(const char* name) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const QuzClient* c : clients_) {
      if (quit_) break;
      if (c->clientType() == SUPPLIER && std::strcmp(c->name().data(), name) == 0) return true;
    }
  }
  return quzHost_ == nullptr && std::strncmp(name, "PELNOVEMC", 9) == 0 && name[9] != '\0';
}

// On one host and account the message file is a hard link of the supplier's own file:
// the keywords and the read-only mode must not reach the instrument's copy.
int QUZ::privateInode(const char* sourcePathname) {
  struct stat st;
  if (::stat(sourcePathname, &st) != 0) return sys_error("can't access file: ", sourcePathname);
  // With a single link no other name shares the data, and the file can be changed in place.
  if (st.st_nlink <= 1) return 0;
  const int from = ::open(sourcePathname, O_RDONLY | O_CLOEXEC);
  if (from < 0) return sys_error("can't open file: ", sourcePathname);
  VemsAtomicFile copy(sourcePathname, 0644);
  if (!copy.ok()) {
    ::close(from);
    return sys_error("can't open file: ", sourcePathname);
  }
  const bool copied = copy.copyFrom(from);
  ::close(from);
  // The copy is committed only when it is complete. On failure the caller refuses the file before
  // any keyword is written.
  if (!copied || !copy.commit()) return sys_error("error writing file: ", sourcePathname);
  return 0;
}

// The checks run from cheap to costly, and nothing is written to the file before the sender is
// known and the file is known to have content. On return id holds the night for frames that got as
// far as naming.
int QUZ::getArchFileName(const char* name, char* id, int type, const char* sourcePathname,
                         const char* curname, char* filename, char* archiveName, int& deleteFlag,
                         int& memFlags) {
  // Kept for requestFile(), which journals a duplicate under the name the supplier gave it.
  deliveredName_ = curname ? curname : "";
  std::snprintf(filename, PATH_SIZE, "%s", curname);
  std::snprintf(archiveName, PATH_SIZE, "%s", curname);
  const bool supplier = isSupplier(name);
  // Only the upstream server's own task may stand for it.
  const bool upstream = !supplier && quzName_ != nullptr && std::strcmp(name, quzName_) == 0;
  if (!supplier && !upstream) {
    fmt_error("%s: sender %s is unknown. File %s not processed", name_, name, sourcePathname);
    return NOK_BULK_VEMS_CODE;
  }
  struct stat st;
  if (::stat(sourcePathname, &st) != 0 || st.st_size == 0) {
    fmt_error("%s: File %s has zero length", name_, sourcePathname);
    return EMPTY_BULK_VEMS_CODE;
  }
  if (privateInode(sourcePathname) != 0) return NOK_BULK_VEMS_CODE;
  // Other files from upstream are named by the base class. Those of a supplier get a name not yet
  // in use, and the archive name is the same as the file name.
  if (type != FITSFRAME) {
    if (upstream)
      return VEMC::getArchFileName(name, id, type, sourcePathname, curname, filename, archiveName,
                                   deleteFlag, memFlags);
    const int rc = getNoFitsUniqueFileName(name, id, type, sourcePathname, curname, filename);
    std::snprintf(archiveName, PATH_SIZE, "%s", filename);
    return rc;
  }
  // cfitsio completes the data unit of a file opened for update when it closes it:
  // a frame shorter than its headers declare would grow to that size.
  const utilFitsLayout layout = utilFitsDeclaredSize(sourcePathname);
  if (!layout.ok()) {
    fmt_error("%s: %s. File not processed", name_, vemsLogText(layout.error.c_str()).c_str());
    // The base class is still called to work out the names of an upstream frame, but its result is
    // ignored: the frame is refused either way.
    if (upstream)
      VEMC::getArchFileName(name, id, type, sourcePathname, curname, filename, archiveName,
                            deleteFlag, memFlags);
    return BAD_FITS_VEMS_CODE;
  }
  // The frame is opened for update next, so it has to be writable. received() takes the write
  // permission away again.
  if (::chmod(sourcePathname, 0664) != 0) {
    sys_error("can't change permissions on file: ", sourcePathname);
    return NOK_BULK_VEMS_CODE;
  }
  FitsIO* fits = FitsIO::read(sourcePathname, Mem::FILE_RDWR);
  if (fits == nullptr) {
    if (upstream)
      VEMC::getArchFileName(name, id, type, sourcePathname, curname, filename, archiveName,
                            deleteFlag, memFlags);
    return BAD_FITS_VEMS_CODE;
  }
  double mjd = 0;
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  // FIRST_MJD itself is accepted, END_MJD is not.
  if (fits->get("MJD-OBS", mjd) != 0 || !(mjd >= FIRST_MJD && mjd < END_MJD)) {
    fmt_error("%s: Invalid MJD-OBS=%lf for file %s. File not processed", name_, mjd,
              sourcePathname);
    delete fits;
    return NO_MJD_VEMS_CODE;
  }
  const std::string night = TimeStamp(mjd).getNight();
  const bool reduced = isReduced(fits);
  // Only a raw frame from a supplier of a server without upstream host is checked and sealed here.
  // A slave's own raw frames are just named, and everything else is named by the base class.
  if (supplier && !reduced && quzHost_ == nullptr) {
    const int rc = nameRawFrame(id, sourcePathname, curname, filename, archiveName, fits, mjd);
    // nameRawFrame() takes the pointer by reference and sets it to null when it has already closed
    // the frame, so this delete frees it at most once.
    delete fits;
    return rc;
  }
  delete fits;
  int rc;
  if (supplier && !reduced) {
    // A slave's own supplier: named from MJD-OBS with the night in place of an id.
    std::snprintf(id, 11, "%s", night.c_str());
    rc = nameFromMjd(id, mjd, filename, archiveName);
  } else {
    std::snprintf(id, 11, "%s", night.c_str());
    rc = VEMC::getArchFileName(name, id, type, sourcePathname, curname, filename, archiveName,
                               deleteFlag, memFlags);
  }
  return rc;
}

// The frame's name from its MJD-OBS, the first archive day included (the library's
// name parser takes only later days).
int QUZ::nameFromMjd(const char* id, double mjd, char* filename, char* archiveName) {
  // The id ends up in the name: it must not lead out of the night directory.
  const int rc =
      isPlainFileName(id) ? quzData_.getFitsFilename(filename, id, TimeStamp(mjd), 1) : 1;
  // Even without a usable name the output gets a path below the data directory, and the status
  // tells the caller not to use it.
  if (rc != 0) std::snprintf(filename, PATH_SIZE, "%s/%s", quzData_.quzData(), id);
  std::snprintf(archiveName, PATH_SIZE, "%s", filename);
  return rc == 0 ? 0 : NOK_BULK_VEMS_CODE;
}

// The order matters: name from MJD-OBS, external check, clash with a stored frame, and the
// keywords last, when the name is final. fits is null or still open on return, and the caller
// deletes what is left.
int QUZ::nameRawFrame(char* id, const char* sourcePathname, const char* curname, char* filename,
                      char* archiveName, FitsIO*& fits, double mjd) {
  int rc = nameFromMjd(id, mjd, filename, archiveName);
  if (rc != 0) return rc;
  // Runs before any keyword is added, so the command sees the frame as it was delivered.
  if (runCheckCommand(sourcePathname) != 0) return BAD_FITS_VEMS_CODE;
  // The sender's id is part of the archive name, while the caller gets the night in the same
  // buffer. The saved id is needed again to build further candidates.
  const std::string senderId = id;
  std::snprintf(id, 11, "%s", TimeStamp(mjd).getNight());
  struct stat st;
  // A taken name means the same id and an MJD-OBS that gives the same name. The chip then tells a
  // second delivery from a frame of another chip.
  if (::stat(filename, &st) == 0) {
    const std::string chip = chipId(fits, nullptr);
    if (chip.empty()) {
      fmt_error("%s: no CHIP1 or CHIP ID value in %s, impossible to check uniqueness with %s",
                name_, filename, curname);
      return NOK_BULK_VEMS_CODE;
    }
    // Closed while other frames are read, and null so that the caller's delete does nothing if the
    // frame turns out to be a duplicate. chip is a copy and outlives the frame.
    delete fits;
    fits = nullptr;
    if (verifyFitsFileUniqueness(filename, senderId.c_str(), mjd, chip.c_str()) != 0) {
      std::snprintf(archiveName, PATH_SIZE, "%s", filename);
      return DUP_FILE_VEMS_CODE;
    }
    // verifyFitsFileUniqueness() has put a new path into filename, so the archive name has to be
    // copied again.
    std::snprintf(archiveName, PATH_SIZE, "%s", filename);
    fits = FitsIO::read(sourcePathname, Mem::FILE_RDWR);
    if (fits == nullptr) return NOK_BULK_VEMS_CODE;
  }
  rc = sealFrame(fits, filename, curname);
  delete fits;
  fits = nullptr;
  return rc;
}

// The checksum comes last because it has to cover both keywords. Keywords already in the frame are
// kept, and the first failing step ends the sequence and refuses the frame.
int QUZ::sealFrame(FitsIO* fits, const char* filename, const char* curname) {
  std::string present;
  if (addKeyword(fits, "ORIGFILE", curname, "Original File Name", false, present) != 0 ||
      addKeyword(fits, "ARCFILE", fileBasename(filename), "Archive File Name", false, present) !=
          0 ||
      computeChecksum(filename, fits, true) != 0)
    return NOK_BULK_VEMS_CODE;
  log_message("%s: Added keywords in %s. Original file was %s", name_, fileBasename(filename),
              curname);
  return OK_BULK_VEMS_CODE;
}

// The first key found in table order wins. Without a frame or any of the keys the result is empty
// and keyword is left as the caller set it.
std::string QUZ::chipId(FitsIO* fits, const char** keyword) const {
  if (fits == nullptr) return "";
  for (const auto& key : CHIP_KEYS) {
    const char* value = fits->get(key[0]);
    if (value != nullptr) {
      if (keyword) *keyword = key[1];
      return value;
    }
  }
  return "";
}

// Only the word QUZ_FRAME_BAD refuses a frame. No configured command, empty output, a warning or
// output that can't be parsed all let it pass, so a broken check does not stop the intake.
int QUZ::runCheckCommand(const char* filename) {
  if (checkCommand_ == nullptr || *checkCommand_ == '\0') return 0;
  // Quoted so that the shell takes the path as one word, blanks included.
  const std::string cmd = std::string(checkCommand_) + " " + vemsShellQuote(filename);
  if (verbose_ > 1) log_message("%s: executing check command: %s", name_, cmd.c_str());
  setTimeOut(CHECK_TIME_OUT);
  std::string out;
  {
    // The inner block ends the command object before the timer is stopped. The text is copied out
    // first, as it must outlive that object.
    vemsShellCommand command(cmd.c_str());
    out = command.stdOut() ? command.stdOut() : "";
  }
  unsetTimeOut();
  const char* base = fileBasename(filename);
  if (out.empty()) {
    log_message("%s: [WARNING] null output from command: %s", name_, cmd.c_str());
    return 0;
  }
  // QUZ_FRAME_NOK does not match here: its N stands between the underscore and OK.
  if (out.find("QUZ_FRAME_OK") != std::string::npos) {
    log_message("%s: successfully checked frame %s", name_, base);
    return 0;
  }
  if (out.find("QUZ_FRAME_NOK") != std::string::npos) {
    log_message(
        "%s: [WARNING] check command returned warnings for frame %s. Please check fitsVerify log "
        "file",
        name_, base);
    return 0;
  }
  if (out.find("QUZ_FRAME_BAD") != std::string::npos) {
    fmt_error("%s: check command returned errors for frame %s. Please check fitsVerify log file",
              name_, base);
    return -1;
  }
  log_message("%s: [WARNING] could not parse check command output for frame %s: %s", name_, base,
              out.c_str());
  return 0;
}

// Returns 0 with a free path in filename, or 1 when the frame is a duplicate or no free name was
// found. In the second case filename is unchanged.
int QUZ::verifyFitsFileUniqueness(char* filename, const char* id, double mjdValue,
                                  const char* currentChipId) {
  const std::string first = filename;
  std::string firstChip;
  const char* keyword = "DET CHIP1 ID";
  {
    std::unique_ptr<FitsIO> existing(FitsIO::read(filename));
    if (existing) {
      firstChip = chipId(existing.get(), &keyword);
      if (firstChip.empty()) {
        fmt_error("%s: No DET CHIP1, CHIP ID nor DET NAME read in %s. It should be there", name_,
                  filename);
        // The placeholder stands for a readable frame without chip. If the stored frame can't be
        // read at all, firstChip stays empty and can't equal the current chip, which the caller
        // has found to be non-empty.
        firstChip = "NO_CHIP_ID";
      }
    }
  }
  if (firstChip == currentChipId) {
    log_message(
        "%s: [WARNING] the supplier delivered a duplicated file %s with %s = %s. File ignored.",
        name_, filename, keyword, firstChip.c_str());
    return 1;
  }
  double mjd = mjdValue;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // 1e-8 of a day is 0.864 ms, so ten attempts reach 8.64 ms past the real time. Only the name
    // shifts; MJD-OBS in the frame stays as it is.
    mjd += 1e-8;
    char candidate[PATH_SIZE];
    if (quzData_.getFitsFilename(candidate, id, TimeStamp(mjd), 1) != 0) break;
    struct stat st;
    if (::stat(candidate, &st) != 0) {
      log_message(
          "%s: [WARNING] the supplier delivered a frame (CHIP ID = %s) with the same MJD-OBS=%lf "
          "value of frame with CHIP1 ID %s: new archive filename generated is %s",
          name_, currentChipId, mjdValue, firstChip.empty() ? "NO_CHIP_ID" : firstChip.c_str(),
          candidate);
      std::snprintf(filename, PATH_SIZE, "%s", candidate);
      return 0;
    }
    // A taken candidate may be this very chip, stored earlier under a shifted name, so it is
    // compared as well. Another chip or an unreadable file leads to the next attempt.
    std::unique_ptr<FitsIO> other(FitsIO::read(candidate));
    const char* otherKey = "DET CHIP1 ID";
    const std::string otherChip = chipId(other.get(), &otherKey);
    if (otherChip == currentChipId) {
      log_message(
          "%s: [WARNING] the supplier delivered a duplicated file %s with %s = %s. File ignored.",
          name_, candidate, otherKey, otherChip.c_str());
      return 1;
    }
  }
  fmt_error(
      "%s: Can't generate a unique filename for file (CHIP ID = %s) with the same MJD-OBS=%lf "
      "value of file %s (CHIP ID = %s). The maximum number of attempts was reached",
      name_, currentChipId, mjdValue, first.c_str(),
      firstChip.empty() ? "NO_CHIP_ID" : firstChip.c_str());
  return 1;
}

// A server with an upstream host leaves the matter to the base class. Otherwise the file is moved
// to the bad directory under a new name: a duplicate a.fits with id X as the third refusal becomes
// "EDUP-X-3-a.fits". The counter keeps names apart within one run.
int QUZ::requestFile(const char* filename, const char* bulkFilename, int fileCode, const char* id) {
  if (quzHost_ != nullptr) return VEMC::requestFile(filename, bulkFilename, fileCode, id);
  char badName[PATH_SIZE];
  std::snprintf(badName, sizeof badName, "%s-%s-%d-%s", badCode(fileCode), id ? id : "",
                ++badCount_, fileBasename(bulkFilename));
  std::string journalled = fileBasename(bulkFilename);
  // A duplicate is journalled under the delivered name. If that equals the base name of
  // bulkFilename, the string becomes empty and no entry is made.
  if (fileCode == DUP_FILE_VEMS_CODE)
    journalled = deliveredName_ == journalled ? std::string() : deliveredName_;
  if (logdb_ && !journalled.empty()) insertLogdb(journalled.c_str(), FITSFRAME, 1, badName);
  return moveBaddir(filename, badName);
}

// The journal entry comes last because it records the status of the forwarding.
int QUZ::received(const char* name, Mem& message, int type, char* id, const char* archiveName,
                  const char* msgName, const char* origName) {
  RCPW::received(name, message, type, id, archiveName, msgName, origName);
  const char* file = message.filename(0);
  if (file == nullptr) return error("no filename for bulk message received", "", 0);
  // A failure here is only reported: the file is in place and is still forwarded.
  if (::chmod(file, 0444) != 0) sys_error("can't change file permissions on ", file);
  const int status = forward(message, type, 0, id);
  if (logdb_) insertLogdb(QuzData::getBasenamePlusDir(file), type, status, origName);
  return status;
}
