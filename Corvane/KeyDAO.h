// The counter row of the keys table that hands out media request identifiers.
#pragma once

#include <map>
#include <string>

#include "CorvaneDaoSupport.h"
#include "ZelLog.h"

template <class CONN>
class KeyDAO {
 public:
  static constexpr const char* KEY_NAME_FIELD = "keyName";
  static constexpr const char* KEY_VALUE_FIELD = "keyValue";
  static constexpr const char* MEDIA_ID_KEY = "mediaId";

  explicit KeyDAO(std::string table) : table_(std::move(table)) {}

  // The incremented counter, read in the same transaction (nested in a caller's one
  // on the same connection); -1 after a rollback.
  int32_t getMediaId(const CONN& conn) const {
    using namespace corvaneDao;
    const std::string where =
        std::string(" where ") + KEY_NAME_FIELD + " = " + sqlText(MEDIA_ID_KEY);
    long value = -1;
    bool read = false;
    if (conn.beginTransaction() == 0) {
      SybaseResultSet update = conn.execute("update " + table_ + " set " + KEY_VALUE_FIELD + " = " +
                                            KEY_VALUE_FIELD + " + 1" + where);
      if (update.commandSucceeded() == 1) {
        const std::string sql =
            std::string("select ") + KEY_VALUE_FIELD + " from " + table_ + where;
        SybaseResultSet rs;
        std::map<std::string, int> columns;
        if (conn.executeSelect(sql, rs, columns) == 0 && rs.hasResultSet() && rs.next()) {
          value = number(rs, columnOf(columns, KEY_VALUE_FIELD));
          read = true;
          rs.releaseResults();
        }
      }
    }
    // A failed commit would hand out an id that is not reserved.
    if (read && value != -1 && conn.commitTransaction() == 0) return static_cast<int32_t>(value);
    conn.rollbackTransaction();
    ZEL_LOG_ERROR("Could not get an identifier from the database");
    return -1;
  }

 private:
  std::string table_;
};
