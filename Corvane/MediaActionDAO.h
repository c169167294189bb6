// Access to the media_actions table: the action rows a process keeps on a request
// while it works on it, carrying its process id.
#pragma once

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "CorvaneDaoSupport.h"
#include "MediaAction.h"
#include "ZelLog.h"

// Registers, lists and removes the actions that processes have under way on a media request.
// insert and deleteMediaAction both stamp the record with the current process id, which ties a row
// to its process: a process removes the rows it added, while findMediaAction returns those of all
// processes. The methods return a row count, or -1 after logging a failed statement. Transactions
// are left to the caller.
template <class CONN>
class MediaActionDAO {
 public:
  // These names build the statements and are also the keys for finding columns in a result.
  static constexpr const char* MEDIA_ID_FIELD = "media_request_id";
  static constexpr const char* UNIT_NAME_FIELD = "media_unit_name";
  static constexpr const char* ACTION_FIELD = "action";
  static constexpr const char* TIME_FIELD = "time";
  static constexpr const char* PROCESS_ID_FIELD = "process_id";
  static constexpr const char* INGESTION_ACTION = "I";

  explicit MediaActionDAO(std::string table) : table_(std::move(table)) {}

  // The request id must be set beforehand. The process id in the record is overwritten, even when
  // the insert then fails, and the time written is the database server's clock, not the record's
  // time_.
  int32_t insert(MediaAction& action, const CONN& conn) const {
    using namespace corvaneDao;
    action.processId_ = static_cast<int32_t>(::getpid());
    std::string columns = std::string(MEDIA_ID_FIELD) + ", " + ACTION_FIELD + ", " + TIME_FIELD +
                          ", " + PROCESS_ID_FIELD;
    std::string values = std::to_string(action.mediaRequestId_) + ", " + sqlText(action.action_) +
                         ", getdate(), " + std::to_string(action.processId_);
    // Only the marker value leaves the column out, so that the table's own default applies; an
    // empty unit name is still written as a text.
    if (action.mediaUnitName_ != dataAccessDef::NO_INIT_STRING_FIELD) {
      columns += std::string(", ") + UNIT_NAME_FIELD;
      values += ", " + sqlText(action.mediaUnitName_);
    }
    const std::string sql = "insert into " + table_ + " (" + columns + ") values (" + values + ")";
    const int rows = countedExecute(sql, conn);
    if (rows < 0) {
      ZEL_LOG_ERROR("Sql request %s failed", sql.c_str());
      return -1;
    }
    ZEL_LOG_DEBUG("MediaAction creation successful for %d", action.mediaRequestId_);
    return rows;
  }

  // Rows are added behind whatever the vector already holds, so a caller wanting just this request
  // passes an empty one. A request without actions gives 0, which is not an error.
  int32_t findMediaAction(int32_t id, std::vector<MediaAction>& actions, const CONN& conn) const {
    using namespace corvaneDao;
    const std::string sql = std::string("select ") + MEDIA_ID_FIELD + ", " + UNIT_NAME_FIELD +
                            ", " + ACTION_FIELD + ", " + TIME_FIELD + ", " + PROCESS_ID_FIELD +
                            " from " + table_ + " where " + MEDIA_ID_FIELD + " = " +
                            std::to_string(id);
    SybaseResultSet rs;
    std::map<std::string, int> columns;
    if (conn.executeSelect(sql, rs, columns) != 0) {
      ZEL_LOG_ERROR("Sql request %s failed", sql.c_str());
      return -1;
    }
    int32_t count = 0;
    if (rs.hasResultSet()) {
      while (rs.next()) {
        const int timeCol = columnOf(columns, TIME_FIELD);
        actions.emplace_back(id, text(rs, columnOf(columns, UNIT_NAME_FIELD)),
                             text(rs, columnOf(columns, ACTION_FIELD)),
                             timeCol > 0 ? rs.getDateStringValue(timeCol) : std::string(),
                             static_cast<int32_t>(number(rs, columnOf(columns, PROCESS_ID_FIELD))));
        ++count;
      }
    }
    ZEL_LOG_DEBUG("%d Media action data for request %d successfully retrieved", count, id);
    return count;
  }

  // Removes this process's action rows of the request.
  int32_t deleteMediaAction(MediaAction& action, const CONN& conn) const {
    // The id is taken from the running process, whatever the record held, so passing a record read
    // from another process's row does not remove that row. Rows left by an ended process stay
    // unless this one has the same id.
    action.processId_ = static_cast<int32_t>(::getpid());
    const std::string sql = "delete from " + table_ + " where " + MEDIA_ID_FIELD + " = " +
                            std::to_string(action.mediaRequestId_) + " and " + PROCESS_ID_FIELD +
                            " = " + std::to_string(action.processId_);
    // A count of 0 means there was nothing to remove and is returned as it is.
    const int rows = corvaneDao::countedExecute(sql, conn);
    if (rows < 0) {
      ZEL_LOG_ERROR("Sql request %s failed", sql.c_str());
      return -1;
    }
    ZEL_LOG_DEBUG("%d media request action successfully deleted", action.mediaRequestId_);
    return rows;
  }

 private:
  std::string table_;
};
