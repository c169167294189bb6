/*
 * Builds on the VEMC base, which receives and names the files, by adding renaming, a site command
 * per file and a backlog link. readRenameSchema has to settle the scheme before files are handled,
 * because getArchFileName consults it to replace the name the base chose. received then runs the
 * command and makes the link only after it succeeded. fileAlreadyReceived looks for that same
 * link, so a file whose command failed still counts as not received. Both build the link from the
 * archive name, not the renamed one, and would disagree otherwise.
 */
#include "quzSubscribe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FitsIO.h"
#include "LookupTable.h"
#include "VemsAtomicFile.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsShellQuote.h"

namespace {

constexpr size_t PATH_SIZE = 1024;
// A fifth "%s" in the command is passed on as it stands.
constexpr int MAX_PATH_ARGS = 4;

// Null stays null, which later means "no command" or "no lookup table".
char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

// Night directory and base name, cut at the last ".".
std::string lookupName(const char* path) {
  std::string name = QuzData::getBasenamePlusDir(path);
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to the directory and is no suffix.
  // "2025-01-02/R.ccd1.fits" becomes "2025-01-02/R.ccd1", while "a.b/c" stays whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name;
}

}  // namespace

quzSubscribe::quzSubscribe(const char* name, const char* id, const char* quzHost, const char* quzid,
                           const char* quzData, const char* polldir, const char* backlogdir,
                           int verbose, int priority, const char* logpath, const char* logname,
                           const char* baddir, bool logdb, const char* command, const char* where,
                           FileType filetype, bool backlog, const char* backsince,
                           const char* backto, const char* lookuptab)
    : VEMC(name, SUBSCRIBER, id, quzHost, quzid, quzData, polldir, backlogdir, verbose, priority,
           logpath, logname, baddir, logdb, backlog, backsince, backto, filetype, where, 1, 1),
      command_(copy(command)),
      lookuptab_(copy(lookuptab)),
      rename_(NORENAME) {
  // When the base failed to set up, its repositories are not touched; the failure stays in status_
  // for the caller.
  if (status_ != 0) return;
  cleanupFiles_ = false;
  if (sameRoots())
    log_message("%s: [WARNING] backlog and data repositories are the same %s", name_,
                quzData_.quzData());
}

quzSubscribe::~quzSubscribe() {
  // Both strings came from strdup, so they go back through free, which accepts null.
  std::free(const_cast<char*>(command_));
  std::free(const_cast<char*>(lookuptab_));
}

// With one root, a file stored under its archive name already stands where its link would go, so
// received makes no link then.
bool quzSubscribe::sameRoots() const {
  return std::strcmp(quzData_.quzData(), backlogdir_.quzData()) == 0;
}

// Takes the scheme from the options (0, 1, 2) or from the database (-1). A failure leaves rename_
// unchanged, which right after construction is NORENAME, so files then keep their archive names.
int quzSubscribe::readRenameSchema(int rename, const char* renameString) {
  if (rename == 0) {
    rename_ = NORENAME;
    if (verbose_) log_message("%s: archive filename schema will be used", name_);
    return 0;
  }
  if (rename == 1 || rename == 2) {
    std::string text = renameString ? renameString : "";
    // Strips one pair of enclosing quotes: "PFX" with its quotes becomes PFX. A lone quote is
    // kept, and an empty quoted string ends up empty and is refused below.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
      text = text.substr(1, text.size() - 2);
    if (text.empty()) return fmt_error("%s: no prefix or keyword value has been indicated", name_);
    rename_ = static_cast<RenameScheme>(rename);
    renameString_ = text.c_str();
    if (verbose_)
      log_message("%s: read the following renaming schema from command options: %d - %s", name_,
                  rename, renameString_.data());
    return 0;
  }
  if (rename != -1) return fmt_error("%s: the rename value %d is invalid", name_, rename);
  if (!myDbase_.isConnected() && connectDB("DPREP") != 0) {
    log_message("%s: [WARNING] the renaming scheme cannot be read", name_);
    return 1;
  }
  // Named with its database, as the journal table is: the login may default to another.
  SybaseResultSet rs = myDbase_.execute(std::string("SELECT schema_id, schema_string FROM ") +
                                        "observations..rename_schema");
  if (!rs.commandSucceeded()) return fmt_error("%s: error reading the table rename_schema", name_);
  // Only the first row counts. A row with another schema number or an empty string falls through
  // to the error at the end.
  if (rs.hasResultSet() && rs.next()) {
    const long schema = rs.getLongValue(1);
    const std::string text = rs.getStringValue(2);
    rs.releaseResults();
    if ((schema == 1 || schema == 2) && !text.empty()) {
      rename_ = static_cast<RenameScheme>(schema);
      renameString_ = text.c_str();
      if (verbose_)
        log_message("%s: read the following renaming schema from db: %d - %s", name_,
                    static_cast<int>(schema), renameString_.data());
      return 0;
    }
  } else {
    rs.releaseResults();
  }
  return fmt_error("%s: no prefix or keyword value has been indicated", name_);
}

// The base fills in both names first; only filename is then replaced. archiveName keeps the
// original, which the link, the lookup table and the log still need.
int quzSubscribe::getArchFileName(const char* name, char* id, int type, const char* sourcePathname,
                                  const char* curname, char* filename, char* archiveName,
                                  int& deleteFlag, int& memFlags) {
  int status = VEMC::getArchFileName(name, id, type, sourcePathname, curname, filename, archiveName,
                                     deleteFlag, memFlags);
  if (status != 0 || type != FITSFRAME || rename_ == NORENAME) return status;
  // The new name is derived from the frame's own header, so a file that cannot be read as FITS is
  // refused with 1.
  std::unique_ptr<FitsIO> fits(FitsIO::read(sourcePathname));
  if (!fits) return 1;
  status = getRenamedFitsName(fits.get(), rename_, renameString_.data(), filename);
  if (status == 0) log_message("%s: file %s renamed to %s", name_, archiveName, filename);
  return status;
}

int quzSubscribe::getSymbLinkName(const char* id, int, const char* archiveName, char* linkName) {
  // The night comes from the peer: it must stay one directory below the backlog root.
  if (!isPlainFileName(id))
    return fmt_error("%s: invalid night directory '%s'", name_, id ? id : "");
  char dir[PATH_SIZE];
  if (backlogdir_.getDir(dir, sizeof dir, id, 1) != 0) return 1;
  // snprintf returns the length it needed, so 1024 or more means the path was cut. Such a path is
  // refused instead of naming a different link.
  const int n = std::snprintf(linkName, PATH_SIZE, "%s/%s", dir, fileBasename(archiveName));
  return n < 0 || static_cast<size_t>(n) >= PATH_SIZE ? 1 : 0;
}

int quzSubscribe::fileAlreadyReceived(const char* id, int type, const char* archiveName) {
  char link[PATH_SIZE];
  // A name that cannot be built counts as not received.
  if (getSymbLinkName(id, type, archiveName, link) != 0) return 0;
  struct stat st;
  // lstat looks at the link itself, so the file still counts as received after its stored copy has
  // been moved or deleted.
  return ::lstat(link, &st) == 0 ? 1 : 0;
}

// Without a command the result is 0, which received treats as success and goes on to make the
// link.
int quzSubscribe::processFrame(const char* filename) {
  if (command_ == nullptr) return 0;
  if (filename == nullptr) return error("processFrame: null filename", "", 0);
  // The text is never a format: only "%s" is replaced, any other "%" stays.
  const std::string quoted = vemsShellQuote(filename);
  std::string cmd;
  int replaced = 0;
  for (const char* p = command_; *p != '\0'; ++p) {
    // At the last character p[1] is the closing null, so looking ahead stays inside the string.
    // The extra step below skips the "s".
    if (p[0] == '%' && p[1] == 's' && replaced < MAX_PATH_ARGS) {
      cmd += quoted;
      ++replaced;
      ++p;
    } else {
      cmd += *p;
    }
  }
  return runCommand(cmd.c_str());
}

void quzSubscribe::addToLookupTable(const char* archiveName, const char* stored) {
  // The table is opened and closed for each line. If it cannot be opened, add returns 1 and only
  // the log message is left out; the reception goes on.
  LookupTable table(lookuptab_, true);
  const std::string dpId = lookupName(archiveName);
  const std::string renamed = lookupName(stored);
  if (table.add(dpId.c_str(), renamed.c_str()) == 0 && verbose_ > 1)
    log_message("%s: added to the lookupTable the following line %s %s", name_, dpId.c_str(),
                renamed.c_str());
}

// The base must finish with the message before its file is removed. The return value is the
// command's result alone: trouble with the link or the lookup table is logged but does not change
// it.
int quzSubscribe::received(const char* name, Mem& message, int type, char* id,
                           const char* archiveName, const char* msgName, const char* origName) {
  RCPW::received(name, message, type, id, archiveName, msgName, origName);
  if (msgName != nullptr) ::unlink(msgName);
  const char* stored = message.filename(0);
  const int result = processFrame(stored);
  if (result != 0) {
    // No link is made here, so fileAlreadyReceived keeps answering 0 and a later backlog can
    // deliver the file again.
    fmt_error("%s: the post-command on %s failed. No backlog set", name_, stored ? stored : "");
  } else if (!sameRoots()) {
    char link[PATH_SIZE];
    if (getSymbLinkName(id, type, archiveName, link) == 0) {
      // The link carries the archive name and points to the stored, perhaps renamed, file. One
      // that exists already is left as it is.
      if (::symlink(stored, link) == 0) {
        if (verbose_ > 1) log_message("%s: created symbolic link %s to %s", name_, link, stored);
      } else if (errno == EEXIST) {
        if (verbose_) log_message("%s: [WARNING] symbolic link %s already existing", name_, link);
      } else {
        // Saved first, since the calls that report the error may change errno.
        const int err = errno;
        fmt_error("%s: error creating symbolic link %s. %d: %s", name_, link, err,
                  std::strerror(err));
      }
    }
  }
  if (rename_ != NORENAME && std::strstr(name_, "-RAW") != nullptr && lookuptab_ != nullptr &&
      stored != nullptr)
    addToLookupTable(archiveName, stored);
  if (logdb_) {
    if (type == FITSFRAME)
      insertLogdb(archiveName, FITSFRAME, result,
                  rename_ != NORENAME && stored ? fileBasename(stored) : nullptr);
    else
      insertLogdb(QuzData::getBasenamePlusDir(archiveName), type, result, nullptr);
  }
  return result;
}

int quzSubscribe::writeReqFileNum(int num) {
  // "*" is a window without an end, for which no count is written; without an id the file would
  // have no name.
  if (std::strcmp(backto_, "*") == 0 || id_ == nullptr) return 0;
  const std::string path = std::string(tmpdir_) + "/.expected-" + id_ + ".tmp";
  VemsAtomicFile file(path, 0664);
  if (!file.write(std::to_string(num) + "\n") || !file.commit())
    return sys_error("can't create file: ", path.c_str());
  if (verbose_ > 1)
    log_message("%s: Number of requested files %d written in file %s", name_, num, path.c_str());
  return 0;
}

int quzSubscribe::makeReportInfo(std::ostream& os) {
  int rc = VEMC::makeReportInfo(os);
  if (fileType_ == FITSFRAME) {
    os << "Rename schema: " << static_cast<int>(rename_) << " ( 0=None, 1=Prefix, 2=Keyword )\n";
    os << "Rename string: " << renameString_.data() << "\n";
    if (where_ != nullptr) os << "Using filter: " << where_ << "\n";
  }
  return rc;
}
