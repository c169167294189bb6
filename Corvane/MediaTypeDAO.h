// Access to the mediaTypes catalogue: the type names.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "CorvaneDaoSupport.h"
#include "MediaType.h"
#include "ZelLog.h"

template <class CONN>
class MediaTypeDAO {
 public:
  static constexpr const char* MEDIA_TYPE_FIELD = "media_type";

  explicit MediaTypeDAO(std::string table) : table_(std::move(table)) {}

  // Appends one MediaType per row to types, without clearing it first, and returns the number
  // added. An empty table gives 0 and a failed select -1, so a caller that needs at least one type
  // tests for a result above 0.
  int32_t findAllMediaType(std::vector<MediaType>& types, const CONN& conn) const {
    const std::string sql = std::string("select ") + MEDIA_TYPE_FIELD + " from " + table_;
    SybaseResultSet rs;
    std::map<std::string, int> columns;
    if (conn.executeSelect(sql, rs, columns) != 0) {
      ZEL_LOG_ERROR("Error executing SQL command %s", sql.c_str());
      return -1;
    }
    // A select that succeeds without a result set is no error: the count stays 0.
    int32_t count = 0;
    if (rs.hasResultSet()) {
      while (rs.next()) {
        types.emplace_back(corvaneDao::text(rs, corvaneDao::columnOf(columns, MEDIA_TYPE_FIELD)));
        ++count;
      }
    }
    return count;
  }

 private:
  std::string table_;
};
