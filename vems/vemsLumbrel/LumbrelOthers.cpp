// Disk locations of frames (brel..mdfiles) and the files that are neither frames nor
// ambient parameter files (dp_others).
#include <string>
#include <sys/stat.h>

#include "Lumbrel.h"
#include "SybUtils.h"
#include "TimeStamp.h"
#include "merrowMessages.h"

// Records where a frame lies on disk, using the caller's connection. A row already stored counts
// as success, so the same file can be ingested again; any other database failure returns the
// fmt_error value.
int Lumbrel::insertBreldb(const char* dpid, const char* path, SybaseConnection& connection) {
  struct stat st;
  if (::stat(path, &st) != 0) return sys_error("Error while using stat():", path);
  // The host name is owned here and released with free once copied. A null result becomes an empty
  // disk name.
  char* host = RCPW::getHostName();
  const std::string diskname = host ? host : "";
  std::free(host);
  // The one size from stat fills both fsize and uncomp_fsize.
  const std::string size = std::to_string(static_cast<long long>(st.st_size));
  const std::string sql =
      "INSERT INTO brel..mdfiles (fname, file_id, diskname, fsize, uncomp_fsize, status, "
      "compression, format) VALUES (" +
      SybUtils::quoteForSQL(QuzData::getBasenamePlusDir(path)) + ", " +
      SybUtils::quoteForSQL(dpid) + ", " + SybUtils::quoteForSQL(diskname) + ", " + size + ", " +
      size + ", 'C', ' ', 'F')";
  SybaseResultSet rs = connection.execute(sql);
  if (rs.commandSucceeded()) {
    rs.releaseResults();
    log_message("%s: frame %s inserted in brel..mdfiles table", name_, dpid);
    return 0;
  }
  if (glob_dup_key_insert_error) {
    log_message("[WARNING] %s: %s not inserted in brel..mdfiles table because already stored",
                name_, path);
    glob_dup_key_insert_error = 0;
    return 0;
  }
  return fmt_error("%s: error inserting frame %s into brel..mdfiles", name_, path);
}

// Stores the file's id and modification time. As in insertBreldb, a duplicate gives a warning and
// 0.
int Lumbrel::ingestOthers(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return sys_error("Can't stat ", path);
  SybaseConnection& db = setConnection();
  if (!db.isConnected()) return fmt_error("%s: connection to the db failed", name_);
  // Turns Unix seconds into a Modified Julian Date: 86400 seconds make a day and 40587 is 1
  // January 1970. An mtime of 129600 gives 1.5 + 40587 = 40588.5, noon UTC on 2 January.
  const TimeStamp modified(static_cast<double>(st.st_mtime) / 86400.0 + 40587.0);
  const std::string date = std::string(modified.asString("%x ")) + modified.getTime();
  const std::string id = QuzData::getBasenamePlusDir(path);
  SybaseResultSet rs =
      db.execute("INSERT INTO observations..dp_others (oth_id, creation_date) VALUES (" +
                 SybUtils::quoteForSQL(id) + ", '" + date + "')");
  if (rs.commandSucceeded()) {
    rs.releaseResults();
    log_message("%s: %s inserted in dp_others table with date %s", name_, id.c_str(),
                modified.asString("%x %X"));
    return 0;
  }
  if (glob_dup_key_insert_error) {
    log_message("[WARNING] %s: %s not inserted in dp_others table because already stored", name_,
                id.c_str());
    // Cleared once handled, so that the next failed insert is judged on its own.
    glob_dup_key_insert_error = 0;
    return 0;
  }
  return fmt_error("%s: error inserting %s in dp_others table", name_, id.c_str());
}
