/*
 * Stores the files a subscriber receives in the database and carries on through lost connections.
 * A received file goes through a retry loop into a dispatch by file type, and its outcome is then
 * journalled if that is switched on. Database errors arrive in a handler that can only set the
 * process-wide glob_ variables, so the steps inspect those after their statements. Reconnection
 * happens in one place, which each database step is expected to go through before it uses the
 * connection.
 */
#include "Lumbrel.h"

#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>

#include "Mem.h"
#include "SybUtils.h"
#include "merrowMessages.h"
#include "merrowPath.h"

int glob_dup_key_insert_error = 0;
int glob_lost_connection_error = 0;
unsigned glob_lost_connection_count = 0;

namespace {

// FreeTDS reports a dropped session with one of these, depending on the moment it
// notices; 921 is the server's own "database not available".
bool lostConnection(int code) {
  switch (code) {
    case 921:
    case 20004:
    case 20006:
    case 20009:
    case 20017:
    case 20047:
      return true;
    default:
      return false;
  }
}

}  // namespace

void LumbrelErrorHandler(const SybaseStatus& status) {
  // A nonzero msgno marks a message of the server; otherwise the error comes from the client
  // library and its own fields hold the details.
  const bool server = status.msgno != 0;
  const int code = server ? status.msgno : status.dberr;
  const std::string& text = server ? status.msgtext : status.dberrstr;
  const int severity = server ? status.srvSeverity : status.dbLibSeverity;
  // Messages of severity 0 are not reported, but their codes still count below.
  if (severity != 0)
    fmt_error("%s Error number: %d %s Severity: %d", status.srvname.c_str(), code, text.c_str(),
              severity);
  // 2601 is the server's code for a duplicate key in a unique index; the text search also catches
  // duplicates reported under another code.
  if (code == 2601 || text.find("Duplicate") != std::string::npos) glob_dup_key_insert_error = 1;
  if (lostConnection(code)) {
    glob_lost_connection_error = 1;
    ++glob_lost_connection_count;
  }
}

Lumbrel::Lumbrel(const char* name, const char* quzHost, const char* quzId, const char* quzData,
                 const char* polldir, int verbose, int priority, const char* logpath,
                 const char* logname, const char* baddir, bool logdb, bool backlog,
                 const char* backlogSinceDate, const char* backlogToDate, const char* dbalias,
                 const char* ovrmDict, int ingestComprHdr, int daemon)
    : VEMC(name, SUBSCRIBER, nullptr, quzHost, quzId, quzData, polldir, quzData, verbose, priority,
           logpath, logname, baddir, logdb, backlog, backlogSinceDate, backlogToDate, ALLFILES,
           nullptr, 1, daemon),
      dbalias_(dbalias),
      fits_(nullptr),
      paffile_(nullptr),
      obs_tables_(nullptr),
      ingestComprHdr_(ingestComprHdr),
      dictName_(ovrmDict ? ovrmDict : "") {
  // status_ is how a constructor without exceptions reports failure: each early return leaves it
  // nonzero and the later steps undone.
  if (status_ != 0) return;
  if (dict_.LoadDic(dictName_.c_str(), 1) != vrmSUCCESS) {
    // The reason stands on the dictionary's own stack.
    fmt_error("%s: %s", "OVRM", dict_.ErrText());
    dict_.ErrStackReset();
    status_ = 1;
    return;
  }
  paffile_.SetDictionary(&dict_);
  log_message("%s: loaded %s OVRM Dictionary to PAF Object", name_, dictName_.c_str());
  if (connectDB(dbalias_) != 0) {
    status_ = 1;
    return;
  }
  // Set before istInit, so that errors of its statements already reach the flags.
  SybaseConnection::setErrorHandler(&LumbrelErrorHandler);
  istInit();
}

Lumbrel::~Lumbrel() {
  closeFits();
  lumbrelFreeTables(obs_tables_);
  if (myDbase_.isConnected()) myDbase_.disconnect();
}

// A frame stays open after its ingestion until the next frame or the destructor closes it.
// Clearing the pointer makes a second call harmless.
void Lumbrel::closeFits() {
  if (fits_ == nullptr) return;
  int status = 0;
  fits_close_file(fits_, &status);
  fits_ = nullptr;
}

int Lumbrel::received(const char* name, Mem& message, int type, char*, const char*, const char*,
                      const char*) {
  const char* path = message.filename();
  if (path == nullptr || *path == '\0') return error("Lumbrel: expected a mmapped file", "", 0);
  // A copy, so the steps below do not depend on the message's own buffer.
  const std::string stored = path;
  if (verbose_ > 1)
    log_message("%s: received file %s from %s", name_, fileBasename(stored.c_str()), name);
  // 30 is the number of seconds to wait after a failure and between attempts to reconnect.
  const int status = ingestReceived(stored.c_str(), type, 30);
  if (logdb_) journalReceived(stored.c_str(), type, status, 30);
  // The file is never handed back to the transport: it would keep the message and
  // ingest the same file at every poll, holding up every file behind it. Only a lost
  // connection has it ingested again (above); a frame that failed otherwise is asked
  // for again by the next backlog check.
  return 0;
}

// Each statement of a file is idempotent (a row that exists is "already stored"), so
// ingesting the whole file again writes exactly the rows the loss cut off.
int Lumbrel::ingestReceived(const char* path, int type, int wait) {
  // With MAX_INGESTS at 3, a loss in attempt 1 or 2 leads to another attempt and a loss in attempt
  // 3 gives the file up.
  for (int attempt = 1;; ++attempt) {
    const unsigned losses = glob_lost_connection_count;
    const int status = tryIngest(path, type, wait);
    // Without a new loss the status is final, even when it is a failure.
    if (glob_lost_connection_count == losses) return status;
    if (attempt == MAX_INGESTS) {
      const int report =
          fmt_error("%s: %s lost the connection with the db %d times: not ingested again", name_,
                    fileBasename(path), attempt);
      // A step may return 0 although the connection went away, so the report's status then takes
      // its place.
      return status != 0 ? status : report;
    }
    // False only when the task is quitting; the file must not pass as ingested then.
    if (!awaitConnection(wait)) return status != 0 ? status : 1;
    log_message("%s: ingesting %s again after the lost connection with the db", name_,
                fileBasename(path));
  }
}

void Lumbrel::journalReceived(const char* path, int type, int status, int wait) {
  const std::string id = QuzData::getBasenamePlusDir(path);
  for (int attempt = 1; attempt <= MAX_INGESTS; ++attempt) {
    const unsigned losses = glob_lost_connection_count;
    // The journal row is looked up before it is written: writing it again is harmless.
    insertLogdb(id.c_str(), type, status, setConnection(), nullptr);
    // Ends after the first attempt without a loss, or when the task is told to quit.
    if (glob_lost_connection_count == losses || !awaitConnection(wait)) return;
  }
}

bool Lumbrel::awaitConnection(int wait) {
  // There is no limit on the attempts: only a reopened connection or a request to quit ends the
  // loop. The flag decides, because setConnection clears it only after it has connected.
  while (!quit_) {
    setConnection();
    if (!glob_lost_connection_error) return true;
    failureWait(wait);
  }
  return false;
}

// Returns nonzero only when the main step of the type failed. A file that cannot be loaded, or has
// an unknown type, is reported and gives 0, so it causes no wait.
int Lumbrel::tryIngest(const char* path, int type, int wait) {
  const char* base = fileBasename(path);
  int status = 0;
  if (verbose_ > 1) log_message("File of type %d", type);
  switch (type) {
    case FITSFRAME: {
      closeFits();
      int fstatus = 0;
      // The plain disk form: a name is never read as cfitsio's extended file syntax.
      if (fits_open_diskfile(&fits_, path, READONLY, &fstatus) != 0) {
        // Keeps closeFits from closing a file that was never opened.
        fits_ = nullptr;
        cfitsioError(base);
        fmt_error("%s: can't load FITS header", base);
        return 0;
      }
      // The frame row alone decides the status. The steps after it run even when it failed, and
      // their results are not used.
      status = ingest(path);
      dpKeywordsIngest(path);
      istIngest(path);
      if (ingestComprHdr_) hdrIngest(path);
      break;
    }
    case PAFFILE:
      // One object serves all parameter files, so it is cleared before each load.
      paffile_.ClearInstance();
      paffile_.ResetChangeRec(0);
      if (paffile_.LoadShortFitsFile(path, nullptr, nullptr, 0, 0) != vrmSUCCESS) {
        ovrmError(base);
        fmt_error("%s: can't load PAF file", base);
        return 0;
      }
      if (checkPAFType(base) == 1) status = ambientPafIngest(base);
      break;
    case OPERATIONSLOG:
      status = ingestOpsLog(path);
      ingestOthers(path);
      break;
    case OTHERSFILE:
      status = ingestOthers(path);
      break;
    default:
      fmt_error("%s: invalid file type %d", base, type);
      return 0;
  }
  if (status == 0) return 0;
  if (wait != 0) {
    log_message("%s: Frame ingest failed on %s. Waiting %d seconds", name_, path, wait);
    failureWait(wait);
  } else {
    log_message("%s: Frame ingest failed on %s", name_, path);
  }
  return status;
}

// sleep returns the seconds still to go when a signal interrupts it, so the wait resumes with the
// remainder.
void Lumbrel::failureWait(int seconds) {
  // A signal cuts the wait short only when it asks the task to quit.
  for (unsigned left = static_cast<unsigned>(seconds); left > 0 && !quit_;) left = ::sleep(left);
}

// Takes names separated by tabs and asks the server for those without a database row. If a and c
// are stored, "a, b, c" leads to a request for b alone, written as REQUEST, a tab and b.
int Lumbrel::checkForFiles(char* filenames) {
  log_message("Checking for missing files");
  if (filenames == nullptr || *filenames == '\0' || quzHost_ == nullptr || *quzHost_ == '\0')
    return 0;
  std::string request = "REQUEST";
  bool requested = false;
  const std::string list = filenames;
  size_t start = 0;
  // The last name sets start to size + 1, which ends the loop; a list ending in a tab gives one
  // empty name, skipped below.
  while (start <= list.size()) {
    size_t tab = list.find('\t', start);
    if (tab == std::string::npos) tab = list.size();
    const std::string file = list.substr(start, tab - start);
    start = tab + 1;
    if (file.empty()) continue;
    FileType type = OTHERSFILE;
    std::string id, sql;
    // Frames are looked up by base name. Other files, and names whose suffix is not recognised,
    // are looked up by base name plus directory.
    if (getTypefromSuffix(file.c_str(), &type) == 0 && type == FITSFRAME) {
      char dpid[1024];
      RCPW::getBasenameNoSuff(file.c_str(), dpid);
      id = dpid;
      sql = "SELECT dp_id FROM observations..data_products WHERE dp_id = " +
            SybUtils::quoteForSQL(id);
    } else {
      id = QuzData::getBasenamePlusDir(file.c_str());
      sql =
          "SELECT oth_id FROM observations..dp_others WHERE oth_id = " + SybUtils::quoteForSQL(id);
    }
    SybaseResultSet rs = myDbase_.execute(sql);
    bool known = false;
    // A failed query leaves known false, so the file is requested once more; rows already stored
    // make that harmless.
    if (rs.commandSucceeded()) {
      while (rs.hasResultSet())
        while (rs.next()) known = true;
    }
    if (known) {
      if (verbose_ > 1) log_message("File %s already inserted", id.c_str());
    } else {
      request += "\t" + file;
      requested = true;
      if (verbose_ > 1) log_message("Requesting %s", id.c_str());
    }
  }
  if (!requested) return 0;
  return send(quzHost_, quzName_, request.c_str(), 1, CTRLPLAINFILE, "rcp", 0);
}

int Lumbrel::makeReportInfo(std::ostream& os) {
  VEMC::makeReportInfo(os);
  os << "Database table (operational): data_products\n";
  return 0;
}

// Returns the connection even when reopening failed, with the flag still set so that the next call
// tries again. A caller that needs to know must check isConnected, as ingest does.
SybaseConnection& Lumbrel::setConnection() {
  if (glob_lost_connection_error) {
    if (connectDB(dbalias_) == 0) {
      SybaseConnection::setErrorHandler(&LumbrelErrorHandler);
      glob_lost_connection_error = 0;
      log_message("%s: done new connection with the db", name_);
    } else {
      SybaseConnection::setErrorHandler(&LumbrelErrorHandler);
      fmt_error("%s: failed to re-open the connection with the db", name_);
    }
  }
  return myDbase_;
}

int Lumbrel::cfitsioError(const char* label) {
  char message[FLEN_ERRMSG];
  // CFITSIO hands out its oldest message first. Only that one is reported; the rest are dropped so
  // that they do not turn up under a later file.
  if (fits_read_errmsg(message) != 0)
    fmt_error("%s: %s", label, message);
  else
    fmt_error("%s: ERROR [no message from CFITSIO]", label);
  fits_clear_errmsg();
  return 1;
}

int Lumbrel::ovrmError(const char* label) {
  fmt_error("%s: %s", label, paffile_.ErrText());
  // Emptied after the report, so the next file starts with no old errors.
  paffile_.ErrStackReset();
  return 1;
}

int Lumbrel::ingestOpsLog(const char*) { return 0; }
