/*
 * Writes each stored copy into three database tables over a single DB-Library connection.
 * connect() sets up the library and logs in, and must succeed before recorded() can write
 * anything. recorded() builds pairs of delete and insert statements and sends them one by one
 * through run(). The library's callbacks leave their text in lastMessage, which connect() and
 * run() clear beforehand and read afterwards. connect() and recorded() take the mutex, and run()
 * relies on its caller holding it.
 */
#include "KestDbRecorder.h"

#include <mutex>

namespace {

// DB-Library reports through process-wide handlers; the recorder's mutex makes the
// last text belong to the statement being run.
std::string lastMessage;

int errorHandler(DBPROCESS*, int, int, int, char* text, char* osText) {
  lastMessage = text != nullptr ? text : "database error";
  if (osText != nullptr) lastMessage += std::string(" (") + osText + ")";
  // INT_CANCEL makes the DB-Library call that caused the error return a failure, which the calling
  // method then reports.
  return INT_CANCEL;
}

int messageHandler(DBPROCESS*, DBINT number, int, int severity, char* text, char*, char*, int) {
  // Severity 10 and below is informational. run() takes any text left in lastMessage for an error,
  // so such messages must not be kept.
  if (severity > 10)
    lastMessage = "message " + std::to_string(number) + ": " + (text != nullptr ? text : "");
  return 0;
}

void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    dbinit();
    dberrhandle(errorHandler);
    dbmsghandle(messageHandler);
  });
}

std::string formatOf(const std::string& name) {
  return name.find(".fits") != std::string::npos ? "FITS" : "OTHER";
}

bool compressed(const std::string& name) {
  return name.size() > 2 && name.compare(name.size() - 2, 2, ".Z") == 0;
}

}  // namespace

KestDbRecorder::KestDbRecorder(const std::string& hostId, const std::string& domain)
    : hostId_(hostId), domain_(domain) {}

KestDbRecorder::~KestDbRecorder() {
  if (dbproc_ != nullptr) dbclose(dbproc_);
}

std::string KestDbRecorder::quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c;
    // An inner quote is doubled, so O'Neil becomes 'O''Neil' and does not end the literal early.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

bool KestDbRecorder::connect(const std::string& server, const std::string& user,
                             const std::string& password, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  initialiseLibrary();
  LOGINREC* login = dblogin();
  if (login == nullptr) {
    reason = "cannot allocate a login record";
    return false;
  }
  DBSETLUSER(login, user.c_str());
  DBSETLPWD(login, password.c_str());
  DBSETLAPP(login, "kesmoServer");
  lastMessage.clear();
  dbproc_ = dbopen(login, server.c_str());
  dbloginfree(login);
  if (dbproc_ == nullptr) {
    reason = "cannot log in to " + server + ": " + lastMessage;
    return false;
  }
  return true;
}

bool KestDbRecorder::run(const std::string& sql, std::string& reason) {
  lastMessage.clear();
  if (dbcmd(dbproc_, sql.c_str()) == FAIL || dbsqlexec(dbproc_) == FAIL) {
    reason = "statement failed: " + sql + ": " + lastMessage;
    dbcancel(dbproc_);
    return false;
  }
  RETCODE result;
  bool ok = true;
  while ((result = dbresults(dbproc_)) != NO_MORE_RESULTS) {
    if (result == FAIL) {
      ok = false;
      break;
    }
    // Rows must be read to the end, even unused ones, before the connection accepts the next
    // statement.
    while (dbnextrow(dbproc_) != NO_MORE_ROWS) {
    }
  }
  // The server can report an error as a message while the calls still succeed, so the text is
  // tested as well. dbcancel() discards what is left, so the connection can take another
  // statement.
  if (!ok || !lastMessage.empty()) {
    reason = "statement failed: " + sql + ": " + lastMessage;
    dbcancel(dbproc_);
    return false;
  }
  return true;
}

bool KestDbRecorder::recorded(const StoredFile& file, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dbproc_ == nullptr || DBDEAD(dbproc_)) {
    reason = "no database connection";
    return false;
  }
  const std::string host = quote(hostId_);
  const std::string disk = quote(file.diskId);
  // One row stands for one version on one disk, so copies of the same version on other disks keep
  // their rows.
  const std::string copy = "file_id = " + quote(file.fileId) +
                           " and file_version = " + std::to_string(file.version) +
                           " and disk_id = " + disk;
  // Judged by the name alone. For a.fits of 2880 bytes both size columns get 2880 and compression
  // is null; for a.fits.Z the uncompressed size is null, since only the stored size is known here.
  const bool isCompressed = compressed(file.fileName);
  // A stored copy replaces its row; the disk was last seen on this host.
  const std::string statements[] = {
      "delete from kest..kest_hosts where host_id = " + host,
      "insert into kest..kest_hosts (host_id, domain) values (" + host + ", " + quote(domain_) +
          ")",
      "delete from kest..kest_disks where disk_id = " + disk,
      "insert into kest..kest_disks (disk_id, last_host_id) values (" + disk + ", " + host + ")",
      "delete from kest..kest_files where " + copy,
      "insert into kest..kest_files (file_id, file_name, file_version, disk_id, format, file_size, "
      "uncompressed_file_size, compression, ingestion_date, ignore, checksum, checksum_plugin, "
      "file_status, "
      "creation_date) values (" +
          quote(file.fileId) + ", " + quote(file.fileName) + ", " + std::to_string(file.version) +
          ", " + disk + ", " + quote(formatOf(file.fileName)) + ", " + std::to_string(file.size) +
          ", " + (isCompressed ? std::string("null") : std::to_string(file.size)) + ", " +
          (isCompressed ? quote("compress") : std::string("null")) +
          ", getdate(), 0, null, null, '00000000', getdate())",
  };
  // Each delete has to run before the insert that follows it, so recording a copy again replaces
  // its row.
  for (const std::string& sql : statements) {
    if (!run(sql, reason)) return false;
  }
  return true;
}
