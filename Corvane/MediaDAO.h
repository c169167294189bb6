// Access to the media table: request rows by name.
#pragma once

#include <map>
#include <string>

#include "CorvaneDaoSupport.h"
#include "Media.h"
#include "ZelLog.h"

// Creates media requests and finds the newest one of a given name. Several rows may share a name,
// so findMedia reads them all and lets the highest id decide, while insert adds a row without
// looking for an earlier one. The id is not made here: the caller puts it into the record before
// insert. Both methods take the connection from the caller and leave transactions to it.
template <class CONN>
class MediaDAO {
 public:
  // The select list and the result lookups share these names, so a column added to one needs the
  // same constant in the other.
  static constexpr const char* MEDIA_ID_FIELD = "media_request_id";
  static constexpr const char* MEDIA_NAME_FIELD = "media_request_name";
  static constexpr const char* SOURCE_ID_FIELD = "source_id";
  static constexpr const char* DATE_REQUESTED_FIELD = "date_requested";
  static constexpr const char* REQUEST_TYPE_FIELD = "media_request_type";
  static constexpr const char* MEDIA_TYPE_FIELD = "media_type";
  static constexpr const char* NUM_COPIES_FIELD = "num_copies";
  static constexpr const char* UNIT_NAME_FORMAT_FIELD = "unit_name_format";
  static constexpr const char* STATUS_FIELD = "status";
  static constexpr const char* HOST_FIELD = "host";
  static constexpr const char* USER_REQUEST_TYPE = "USER";
  static constexpr const char* INITIAL_STATUS = "I";

  explicit MediaDAO(std::string table) : table_(std::move(table)) {}

  // Returns the affected row count, or -1 on failure. The record's own request type, status, unit
  // name format and request date are not read; the statement supplies fixed or derived values for
  // them.
  int32_t insert(const Media& media, const CONN& conn) const {
    using namespace corvaneDao;
    // The unit name format is the request name followed by a printf number of at least three
    // digits: request "abc" stores "abc%.3d", which formats unit 7 as abc007.
    const std::string sql =
        "insert into " + table_ + " (" + MEDIA_ID_FIELD + ", " + MEDIA_NAME_FIELD + ", " +
        SOURCE_ID_FIELD + ", " + DATE_REQUESTED_FIELD + ", " + REQUEST_TYPE_FIELD + ", " +
        MEDIA_TYPE_FIELD + ", " + NUM_COPIES_FIELD + ", " + UNIT_NAME_FORMAT_FIELD + ", " +
        STATUS_FIELD + ", " + HOST_FIELD + ") values (" + std::to_string(media.mediaRequestId_) +
        ", " + sqlText(media.mediaRequestName_) + ", " + sqlText("") + ", getdate(), " +
        sqlText(USER_REQUEST_TYPE) + ", " + sqlText(media.mediaType_) + ", " +
        std::to_string(media.numCopies_) + ", " + sqlText(media.mediaRequestName_ + "%.3d") + ", " +
        sqlText(INITIAL_STATUS) + ", " + sqlText(media.host_) + ")";
    const int rows = countedExecute(sql, conn);
    if (rows < 0) {
      ZEL_LOG_ERROR("Media Request creation failed for %s", media.mediaRequestName_.c_str());
      return -1;
    }
    ZEL_LOG_DEBUG("Media Request creation successful for %s", media.mediaRequestName_.c_str());
    return rows;
  }

  // 1 and the record filled from the row of the highest id (the first such row), 0
  // when there is none (record untouched), -1 on error.
  int32_t findMedia(std::string name, Media& media, const CONN& conn) const {
    using namespace corvaneDao;
    const std::string sql =
        std::string("select ") + MEDIA_NAME_FIELD + ", " + MEDIA_ID_FIELD + ", " +
        DATE_REQUESTED_FIELD + ", " + REQUEST_TYPE_FIELD + ", " + MEDIA_TYPE_FIELD + ", " +
        NUM_COPIES_FIELD + ", " + UNIT_NAME_FORMAT_FIELD + ", " + STATUS_FIELD + ", " + HOST_FIELD +
        " from " + table_ + " where " + MEDIA_NAME_FIELD + " = " + sqlText(name);
    SybaseResultSet rs;
    std::map<std::string, int> columns;
    if (conn.executeSelect(sql, rs, columns) != 0) {
      ZEL_LOG_DEBUG("Error when executing %s", sql.c_str());
      return -1;
    }
    const int idCol = columnOf(columns, MEDIA_ID_FIELD);
    // Below any id the table is expected to hold, and so also the sign that no row was taken. A
    // NULL id reads as 0 and would still be accepted.
    long maxId = -1;
    // Rows are gathered here first, so the caller's record changes only once the search is
    // complete.
    Media found;
    if (rs.hasResultSet()) {
      while (rs.next()) {
        const long id = number(rs, idCol);
        // With ids 5, 9, 7 in that order, 5 is taken, 9 replaces it and 7 is skipped. Equality is
        // skipped as well, which keeps the first of two rows with the same id.
        if (id <= maxId) continue;
        maxId = id;
        found.mediaRequestId_ = static_cast<int32_t>(id);
        const int dateCol = columnOf(columns, DATE_REQUESTED_FIELD);
        found.dateRequested_ = dateCol > 0 ? rs.getDateStringValue(dateCol) : std::string();
        found.mediaRequestType_ = text(rs, columnOf(columns, REQUEST_TYPE_FIELD));
        found.mediaType_ = text(rs, columnOf(columns, MEDIA_TYPE_FIELD));
        found.numCopies_ = static_cast<int32_t>(number(rs, columnOf(columns, NUM_COPIES_FIELD)));
        found.unitNameFormat_ = text(rs, columnOf(columns, UNIT_NAME_FORMAT_FIELD));
        found.status_ = firstChar(text(rs, columnOf(columns, STATUS_FIELD)));
        found.host_ = text(rs, columnOf(columns, HOST_FIELD));
      }
    }
    if (maxId == -1) {
      ZEL_LOG_DEBUG("Could not retrieve any media data for %s", name.c_str());
      return 0;
    }
    // Copied field by field because the query does not read everything: the source id, completion
    // date, incremental count and media action keep the caller's values. Assigning the whole
    // record would reset them.
    media.mediaRequestName_ = name;
    media.mediaRequestId_ = found.mediaRequestId_;
    media.dateRequested_ = found.dateRequested_;
    media.mediaRequestType_ = found.mediaRequestType_;
    media.mediaType_ = found.mediaType_;
    media.numCopies_ = found.numCopies_;
    media.unitNameFormat_ = found.unitNameFormat_;
    media.status_ = found.status_;
    media.host_ = found.host_;
    return 1;
  }

 private:
  std::string table_;
};
