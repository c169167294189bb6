/*
 * Builds SQL text for a table of file rows, runs it on the caller's connection and turns result
 * rows back into KestFile objects. Inserts and updates go through executeQuery and hand back its
 * count, or -1 on failure. The finds differ only in the condition they give to select, which runs
 * the query and converts row by row. No connection is kept between calls; the table name is the
 * object's only state.
 */
#include "KestFileDAOSyb.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "DaoSupport.h"
#include "ServiceConnectionSyb.h"
#include "SybUtils.h"
#include "ZelLog.h"

// Built during this file's static initialization, so code run by static initializers in other
// files may find these names not yet constructed.
const std::string KestFileDAOSyb::fileIdField = "file_id";
const std::string KestFileDAOSyb::fileNameField = "file_name";
const std::string KestFileDAOSyb::fileVersionField = "file_version";
const std::string KestFileDAOSyb::diskIdField = "disk_id";
const std::string KestFileDAOSyb::formatField = "format";
const std::string KestFileDAOSyb::fileSizeField = "file_size";
const std::string KestFileDAOSyb::uncompressedFileSizeField = "uncompressed_file_size";
const std::string KestFileDAOSyb::compressionField = "compression";
const std::string KestFileDAOSyb::ingestionDateField = "ingestion_date";
const std::string KestFileDAOSyb::ignore = "ignore";
const std::string KestFileDAOSyb::checksum = "checksum";
const std::string KestFileDAOSyb::checksumPluginField = "checksum_plugin";
const std::string KestFileDAOSyb::fileStatusField = "file_status";
const std::string KestFileDAOSyb::creationDateField = "creation_date";

namespace {
// The status character as a one-character literal; code 0 (what an empty text reads
// as) is written as the empty literal, since a NUL cannot travel inside SQL text.
std::string statusLiteral(unsigned char status) {
  if (status == 0) return "''";
  return SybUtils::quoteForSQL(std::string(1, static_cast<char>(status)));
}

// The unquoted form for log lines; code 0 gives an empty text here too.
std::string statusText(unsigned char status) {
  return status == 0 ? std::string() : std::string(1, static_cast<char>(status));
}

// Sizes come from float columns: truncated toward zero, kept within 64 bits.
int64_t sizeFrom(double value) {
  // NaN and the infinities have no integer value and are read as 0.
  if (!std::isfinite(value)) return 0;
  // A little below 2^63, about 9.223e18. Converting a double outside the 64-bit range is
  // undefined, so such values are clamped before the cast: 1536.9 gives 1536, -1.5 gives -1 and
  // 9.3e18 gives the maximum.
  const double limit = 9.2e18;
  if (value >= limit) return std::numeric_limits<int64_t>::max();
  if (value <= -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}
}  // namespace

// The name goes into the statements as it stands, without quoting, so it has to be a valid table
// name.
KestFileDAOSyb::KestFileDAOSyb(const std::string& tableName) : tableName_(tableName) {}

// Copies a row within the table by INSERT ... SELECT, so columns such as checksum and compression
// are carried over without passing through the program. Only the disk id and the creation date are
// replaced. Copying file F, version 2, from D1 to D2 selects the D1 row and inserts it again with
// disk_id 'D2' and the server's current time.
int KestFileDAOSyb::insert(const std::string& srcDiskId, const std::string& fileId, int fileVersion,
                           const std::string& dstDiskId, const ServiceConnectionSyb& conn) const {
  if (srcDiskId.empty() || fileId.empty() || dstDiskId.empty()) {
    ZEL_LOG_ERROR("Can't insert kest file with empty fields");
    return -1;
  }
  // INSERT ... SELECT matches columns by position, so this list must keep the order of
  // allFields(). In a Sybase select list, "disk_id = 'D2'" names a constant column; it is not a
  // comparison.
  const std::string selectList =
      fileIdField + ", " + fileNameField + ", " + fileVersionField + ", " + diskIdField + " = " +
      SybUtils::quoteForSQL(dstDiskId) + ", " + formatField + ", " + fileSizeField + ", " +
      uncompressedFileSizeField + ", " + compressionField + ", " + ingestionDateField + ", " +
      ignore + ", " + checksum + ", " + checksumPluginField + ", " + fileStatusField + ", " +
      creationDateField + " = getdate()";
  const std::string sql = "INSERT INTO " + tableName_ + " (" + allFields() + ") SELECT " +
                          selectList + " FROM " + tableName_ + " WHERE " + diskIdField + " = " +
                          SybUtils::quoteForSQL(srcDiskId) + " AND " + fileIdField + " = " +
                          SybUtils::quoteForSQL(fileId) + " AND " + fileVersionField + " = " +
                          std::to_string(fileVersion);
  const int count = executeQuery(sql, conn);
  // Only a negative count is an error. A count of 0 is returned like any other, so callers that
  // need the source row to exist must test for it.
  if (count < 0) {
    ZEL_LOG_DEBUG("Could not copy kest file %s from disk %s to disk %s", fileId.c_str(),
                  srcDiskId.c_str(), dstDiskId.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Successfully copied kest file %s from disk %s to disk %s", fileId.c_str(),
                srcDiskId.c_str(), dstDiskId.c_str());
  return count;
}

int KestFileDAOSyb::insert(const KestFile& file, const ServiceConnectionSyb& conn) const {
  if (file.fileId().empty()) {
    ZEL_LOG_ERROR("Can't insert kest file with empty fileId");
    return -1;
  }
  daoSupport::InsertStatement insert(tableName_);
  insert.addText(fileIdField, file.fileId());
  // Version 0 and empty texts are left out of the statement, so the table definition decides what
  // those columns get. Sizes and status are written even when they are 0.
  if (file.fileVersion() != 0) insert.add(fileVersionField, std::to_string(file.fileVersion()));
  if (!file.fileName().empty()) insert.addText(fileNameField, file.fileName());
  if (!file.diskId().empty()) insert.addText(diskIdField, file.diskId());
  if (!file.format().empty()) insert.addText(formatField, file.format());
  insert.add(fileSizeField, std::to_string(file.fileSize()));
  insert.add(uncompressedFileSizeField, std::to_string(file.uncompressedFileSize()));
  // statusLiteral brings its own quotes, so the value is added as finished SQL, like the numbers.
  insert.add(fileStatusField, statusLiteral(file.fileStatus()));
  insert.addText(ingestionDateField, SybUtils::convertFromUnixTimeval(file.ingestionDate()));

  const int count = executeQuery(insert.sql(), conn);
  if (count < 0) {
    ZEL_LOG_DEBUG("Could not insert kest file %s", file.fileId().c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Successfully inserted kest file %s", file.fileId().c_str());
  return count;
}

int KestFileDAOSyb::update(const std::string& fileId, int fileVersion, const std::string& diskId,
                           unsigned char status, const ServiceConnectionSyb& conn) const {
  // Serves the log lines only; the condition itself is built from the same three values by
  // narrowingClause.
  const std::string description = daoSupport::narrowingText(fileId, fileVersion, diskId);
  const int count = executeQuery("UPDATE " + tableName_ + " SET " + fileStatusField + " = " +
                                     statusLiteral(status) + " WHERE " +
                                     daoSupport::narrowingClause(fileId, fileVersion, diskId),
                                 conn);
  const std::string text = statusText(status);
  if (count < 0) {
    ZEL_LOG_DEBUG("Could not update kest file %s to status %s", description.c_str(), text.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Successfully updated kest file %s to status %s", description.c_str(),
                text.c_str());
  return count;
}

int KestFileDAOSyb::update(const std::string& fileId, unsigned char status,
                           const ServiceConnectionSyb& conn) const {
  // The caller names no version or disk, so 0 and an empty disk id are handed on to the full
  // overload.
  return update(fileId, 0, "", status, conn);
}

int KestFileDAOSyb::remove(const std::string& fileId, int fileVersion, const std::string& diskId,
                           const ServiceConnectionSyb& conn) const {
  return daoSupport::removeNarrowed(tableName_, "kest file", fileId, fileVersion, diskId, conn);
}

int KestFileDAOSyb::find(const std::string& fileId, int fileVersion, const std::string& diskId,
                         std::vector<KestFile>& out, const ServiceConnectionSyb& conn) const {
  // All three conditions are always written out: version 0 looks for rows whose version is 0, and
  // an empty disk id is compared as an empty text, not skipped.
  return select(conn, out,
                fileIdField + " = " + SybUtils::quoteForSQL(fileId) + " AND " + fileVersionField +
                    " = " + std::to_string(fileVersion) + " AND " + diskIdField + " = " +
                    SybUtils::quoteForSQL(diskId));
}

int KestFileDAOSyb::find(unsigned char status, std::vector<KestFile>& out,
                         const ServiceConnectionSyb& conn) const {
  // Uses statusLiteral so that code 0 searches for the same empty literal that insert and update
  // write.
  return select(conn, out, fileStatusField + " = " + statusLiteral(status));
}

int KestFileDAOSyb::find(const std::string& fileId, std::vector<KestFile>& out,
                         const ServiceConnectionSyb& conn) const {
  return select(conn, out, fileIdField + " = " + SybUtils::quoteForSQL(fileId));
}

int KestFileDAOSyb::loadAll(std::vector<KestFile>& out, const ServiceConnectionSyb& conn) const {
  // An empty condition makes select leave out the WHERE clause.
  return select(conn, out, "");
}

int KestFileDAOSyb::executeQuery(std::string sql, const ServiceConnectionSyb& conn) const {
  return daoSupport::executeCounted(sql, conn);
}

// The order is a contract: convertResultSetToKestFile reads these columns by position, 1 to 14,
// and the row copy in insert repeats the list. A new column has to go into the same place in all
// three.
std::string KestFileDAOSyb::allFields() {
  return fileIdField + ", " + fileNameField + ", " + fileVersionField + ", " + diskIdField + ", " +
         formatField + ", " + fileSizeField + ", " + uncompressedFileSizeField + ", " +
         compressionField + ", " + ingestionDateField + ", " + ignore + ", " + checksum + ", " +
         checksumPluginField + ", " + fileStatusField + ", " + creationDateField;
}

int KestFileDAOSyb::select(const ServiceConnectionSyb& conn, std::vector<KestFile>& out,
                           const std::string& whereClause) const {
  std::string sql = "SELECT " + allFields() + " FROM " + tableName_;
  if (!whereClause.empty()) sql += " WHERE " + whereClause;
  sql += " ORDER BY " + ingestionDateField;
  ZEL_LOG_DEBUG("%s", sql.c_str());
  SybaseResultSet rs = conn.execute(sql);
  // Tested before any row is read, so a command reported as failed here leaves out untouched.
  if (rs.commandSucceeded() != 1) {
    ZEL_LOG_ERROR("Error executing SQL command %s", sql.c_str());
    return -1;
  }
  if (rs.hasResultSet()) {
    while (rs.next()) {
      // A new object for each row, so nothing can carry over from the row before.
      KestFile file;
      convertResultSetToKestFile(rs, file);
      out.push_back(file);
    }
  }
  // Rows are appended and the whole vector is counted: 2 entries already in out and 3 rows found
  // give 5. Pass an empty vector to get the number of rows found.
  return static_cast<int>(out.size());
}

// Reads the columns by their 1-based position in allFields(). The return value is 0 in all cases,
// and select does not look at it.
int KestFileDAOSyb::convertResultSetToKestFile(SybaseResultSet& rs, KestFile& file) {
  file.fileId(rs.getStringValue(1));
  file.fileName(rs.getStringValue(2));
  file.fileVersion(static_cast<int>(rs.getLongValue(3)));
  file.diskId(rs.getStringValue(4));
  file.format(rs.getStringValue(5));
  file.fileSize(sizeFrom(rs.getDoubleValue(6)));
  file.uncompressedFileSize(sizeFrom(rs.getDoubleValue(7)));
  file.compression(rs.getStringValue(8));
  // Starts from the file's current value, so date is defined whatever the call does with it.
  timeval date = file.ingestionDate();
  rs.getDateAsTimevalValue(9, date);
  file.ingestionDate(date);
  file.ignore(static_cast<int>(rs.getLongValue(10)));
  file.checksum(rs.getStringValue(11));
  file.checksumPlugin(rs.getStringValue(12));
  // NULL and an empty text are kept apart: NULL becomes a blank, an empty text becomes 0. Of a
  // longer text only the first character counts, so "AB" gives 'A'.
  if (rs.isNull(13)) {
    file.fileStatus(' ');
  } else {
    const std::string status = rs.getStringValue(13);
    file.fileStatus(status.empty() ? 0 : static_cast<unsigned char>(status[0]));
  }
  // Loaded afresh because date still holds the ingestion time, which must not end up as the
  // creation date.
  date = file.creationDate();
  rs.getDateAsTimevalValue(14, date);
  file.creationDate(date);
  return 0;
}
