// Access to the media_files table: the files of a request and their status.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "CorvaneDaoSupport.h"
#include "MediaFile.h"
#include "ZelLog.h"

// Keeps the list of files belonging to a media request, together with a one-character status for
// each. insert adds a file, findMediaFiles reads the list back in a reduced form, and suspendFile
// and restoreFile switch the status through the shared setStatus. A file is addressed by request
// id and file id together, so the same file in another request is not affected. The methods return
// a row count, or -1 after logging a failure.
template <class CONN>
class MediaFileDAO {
 public:
  static constexpr const char* FILE_ID_FIELD = "file_id";
  static constexpr const char* FILE_NAME_FIELD = "filename";
  static constexpr const char* MEDIA_ID_FIELD = "media_request_id";
  static constexpr const char* DATE_NOTIFIED_FIELD = "date_notified";
  static constexpr const char* SOURCE_ID_FIELD = "source_id";
  static constexpr const char* COMPRESSION_FLAG_FIELD = "compression_flag";
  static constexpr const char* FILE_SIZE_FIELD = "filesize";
  static constexpr const char* UNCOMP_FILE_SIZE_FIELD = "uncomp_filesize";
  static constexpr const char* STATUS_FIELD = "status";
  // Written to the source_id column by insert; the record's sourceId_ is not read.
  static constexpr const char* NO_SOURCE_ID = "";
  static constexpr char SUSPENDED_STATUS = 'S';
  // The same character as CorvaneDef::FILE_RETRIEVED, so a restored file cannot be told from a
  // retrieved one by its status.
  static constexpr char RESTORED_STATUS = 'R';
  // What the records read back carry: the query reads no flag and no sizes.
  static constexpr char UNKNOWN_COMPRESSION_FLAG = 'U';

  explicit MediaFileDAO(std::string table) : table_(std::move(table)) {}

  // The request id must already be in the record, since the constructors leave it 0. The
  // notification date comes from the database server's clock, not from dateNotified_.
  int32_t insert(const MediaFile& file, const CONN& conn) const {
    using namespace corvaneDao;
    const std::string sql =
        "insert into " + table_ + " (" + FILE_ID_FIELD + ", " + FILE_NAME_FIELD + ", " +
        MEDIA_ID_FIELD + ", " + DATE_NOTIFIED_FIELD + ", " + SOURCE_ID_FIELD + ", " +
        COMPRESSION_FLAG_FIELD + ", " + FILE_SIZE_FIELD + ", " + UNCOMP_FILE_SIZE_FIELD + ", " +
        STATUS_FIELD + ") values (" + sqlText(file.fileId_) + ", " + sqlText(file.fileName_) +
        ", " + std::to_string(file.mediaRequestId_) + ", getdate(), " + sqlText(NO_SOURCE_ID) +
        ", " + quotedChar(file.compressionFlag_) + ", " + std::to_string(file.fileSize_) + ", " +
        std::to_string(file.uncompFileSize_) + ", " + quotedChar(file.status_) + ")";
    const int rows = countedExecute(sql, conn);
    if (rows < 0) {
      ZEL_LOG_ERROR("Error executing SQL command %s", sql.c_str());
      return -1;
    }
    return rows;
  }

  // Appends to the vector without clearing it, and returns the number of rows added, 0 for a
  // request with no files. Suspended files are included, so a caller that cares has to look at
  // status_.
  int32_t findMediaFiles(int32_t id, std::vector<MediaFile>& files, const CONN& conn) const {
    using namespace corvaneDao;
    const std::string sql = std::string("select ") + FILE_ID_FIELD + ", " + FILE_NAME_FIELD + ", " +
                            STATUS_FIELD + " from " + table_ + " where " + MEDIA_ID_FIELD + " = " +
                            std::to_string(id);
    SybaseResultSet rs;
    std::map<std::string, int> columns;
    if (conn.executeSelect(sql, rs, columns) != 0) {
      ZEL_LOG_ERROR("Could not retrieve any files");
      return -1;
    }
    int32_t count = 0;
    if (rs.hasResultSet()) {
      while (rs.next()) {
        // The zero sizes are placeholders, and mediaRequestId_ also stays 0 in these records.
        // Inserting one again unchanged would lose the real sizes and the link to the request.
        files.emplace_back(text(rs, columnOf(columns, FILE_ID_FIELD)),
                           text(rs, columnOf(columns, FILE_NAME_FIELD)), 0, 0,
                           UNKNOWN_COMPRESSION_FLAG,
                           firstChar(text(rs, columnOf(columns, STATUS_FIELD))));
        ++count;
      }
    }
    return count;
  }

  // Returns the number of rows changed; 0 means the request has no such file. A negative count
  // gets no message here because setStatus has already logged it.
  int32_t suspendFile(int32_t id, std::string fileId, const CONN& conn) const {
    const int rows = setStatus(id, fileId, SUSPENDED_STATUS, conn);
    if (rows > 0) {
      ZEL_LOG_DEBUG("file with identifier %s successfully suspended", fileId.c_str());
    } else if (rows == 0) {
      ZEL_LOG_DEBUG("file with identifier %s not suspended", fileId.c_str());
    }
    return rows;
  }

  // Sets the restored status whatever the present one is, so the file need not have been suspended
  // before. Results are as for suspendFile.
  int32_t restoreFile(int32_t id, std::string fileId, const CONN& conn) const {
    const int rows = setStatus(id, fileId, RESTORED_STATUS, conn);
    if (rows > 0) {
      ZEL_LOG_DEBUG("file with identifier %s successfully restored", fileId.c_str());
    } else if (rows == 0) {
      ZEL_LOG_DEBUG("file with identifier %s not restored", fileId.c_str());
    }
    return rows;
  }

 private:
  // The old status is not checked, so the count tells whether a row matched, not whether its
  // status was different before. Both ids are in the condition; without the file id the whole
  // request would change.
  int setStatus(int32_t id, const std::string& fileId, char status, const CONN& conn) const {
    using namespace corvaneDao;
    const std::string sql = "update " + table_ + " set " + STATUS_FIELD + " = " +
                            quotedChar(status) + " where " + MEDIA_ID_FIELD + " = " +
                            std::to_string(id) + " and " + FILE_ID_FIELD + " = " + sqlText(fileId);
    const int rows = countedExecute(sql, conn);
    if (rows < 0) {
      ZEL_LOG_ERROR("Sql request %s failed", sql.c_str());
      return -1;
    }
    return rows;
  }

  std::string table_;
};
