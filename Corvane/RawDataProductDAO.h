// Finds the raw data products of a programme or of instruments, of one category, in
// a window of MJDs, in the observations table.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "CorvaneDaoSupport.h"
#include "RawDataProduct.h"
#include "ZelLog.h"

// Every finder ends in findByCatgAndInstAndId, which builds the select, and performFilesRetrieval,
// which runs it and turns rows into products. Results are row counts, with -1 for failure. The
// object keeps only the table name; the caller supplies the connection for each call and owns the
// set, which is added to and not cleared.
template <class CONN>
class RawDataProductDAO {
 public:
  // The values index CATEGORY_MAP, which has entries for 0 and 1 only, so a query must be given
  // SCIENCE or CALIB. A new value needs its condition at the same position there.
  enum Category { SCIENCE = 0, CALIB = 1, REDUCED = 2 };

  static constexpr const char* PROG_ID_FIELD = "prog_id";
  static constexpr const char* ODP_FILE_ID_FIELD = "dp_id";
  static constexpr const char* INSTRUMENT_FIELD = "ins_id";
  static constexpr const char* DATE_FIELD = "mjd_obs";
  static constexpr const char* OBSBLOCK_ID_FIELD = "ob_id";
  static constexpr const char* CATEGORY_FIELD = "dp_cat";
  // NO_INST and NO_ID are compared by content and switch off the instrument or the id condition;
  // neither reaches the SQL text.
  static constexpr const char* NO_INST = "NO_INST";
  static constexpr const char* NO_ID = "NO_ID";
  // Conditions on dp_cat by category; REDUCED products are not in the table.
  static constexpr const char* CATEGORY_MAP[] = {"<>'CALIB'", "='CALIB'"};

  explicit RawDataProductDAO(std::string table) : obsDataProductTable_(std::move(table)) {}

  // The id is quoted here because findByCatgAndInstAndId puts it into the statement as it stands.
  int32_t findByCatgAndProgId(std::string progId, Category category, double start, double end,
                              std::set<RawDataProduct>& products, const CONN& conn) const {
    return logged(findByCatgAndInstAndId(PROG_ID_FIELD, corvaneDao::sqlText(progId), NO_INST,
                                         category, start, end, products, conn),
                  corvaneDao::sqlText(progId), true);
  }

  // Passing NO_INST as the list gives the same query as findByCatgAndProgId.
  int32_t findByCatgAndProgIdAndInst(std::string progId, std::string instList, Category category,
                                     double start, double end, std::set<RawDataProduct>& products,
                                     const CONN& conn) const {
    return logged(findByCatgAndInstAndId(PROG_ID_FIELD, corvaneDao::sqlText(progId), instList,
                                         category, start, end, products, conn),
                  corvaneDao::sqlText(progId), true);
  }

  int32_t findByCatgAndInst(std::string instList, Category category, double start, double end,
                            std::set<RawDataProduct>& products, const CONN& conn) const {
    // With neither a programme nor an instrument, the query would return the whole category in the
    // window, so this is refused.
    if (instList == NO_INST) {
      ZEL_LOG_ERROR("Files retrieval failed for %s", instList.c_str());
      return -1;
    }
    // The empty column name is harmless: NO_ID skips the only condition that uses it.
    return logged(findByCatgAndInstAndId("", NO_ID, instList, category, start, end, products, conn),
                  instList, false);
  }

  // id is an SQL literal already, or NO_ID.
  int32_t findByCatgAndInstAndId(std::string column, std::string id, std::string instList,
                                 Category category, double start, double end,
                                 std::set<RawDataProduct>& products, const CONN& conn) const {
    // For SCIENCE from 59000.5 to 59001 the condition reads "mjd_obs between 59000.5 and 59001 and
    // dp_cat<>'CALIB'". SQL's between includes both ends, so adjoining windows share their
    // boundary value.
    std::string sql = std::string("select ") + PROG_ID_FIELD + ", " + ODP_FILE_ID_FIELD + ", " +
                      INSTRUMENT_FIELD + ", " + DATE_FIELD + ", " + OBSBLOCK_ID_FIELD + ", " +
                      CATEGORY_FIELD + " from " + obsDataProductTable_ + " where " + DATE_FIELD +
                      " between " + mjdText(start) + " and " + mjdText(end) + " and " +
                      CATEGORY_FIELD + CATEGORY_MAP[category];
    if (id != NO_ID) sql += " and " + column + " = " + id;
    if (instList != NO_INST)
      sql +=
          " and (" + std::string(INSTRUMENT_FIELD) + " in (" + instrumentLiterals(instList) + "))";
    const int32_t rows = performFilesRetrieval(sql, products, conn);
    if (rows < 0) {
      ZEL_LOG_ERROR("Files retrieval failed for %s", id.c_str());
      return -1;
    }
    ZEL_LOG_DEBUG("Files retrieval succeeded for %s", id.c_str());
    return rows;
  }

  // The rows read (a dp id already in the set is counted but not added again).
  int32_t performFilesRetrieval(std::string sql, std::set<RawDataProduct>& products,
                                const CONN& conn) const {
    using namespace corvaneDao;
    // Values are looked up by column name through the map, not by their position in the select
    // list.
    SybaseResultSet rs;
    std::map<std::string, int> columns;
    // A failed statement returns before the set is touched.
    if (conn.executeSelect(sql, rs, columns) != 0) {
      ZEL_LOG_ERROR("Error executing SQL command %s", sql.c_str());
      return -1;
    }
    int32_t rows = 0;
    if (rs.hasResultSet()) {
      while (rs.next()) {
        RawDataProduct product(text(rs, columnOf(columns, ODP_FILE_ID_FIELD)));
        product.insId_ = text(rs, columnOf(columns, INSTRUMENT_FIELD));
        product.mjdObs_ = real(rs, columnOf(columns, DATE_FIELD));
        product.obId_ = static_cast<int32_t>(number(rs, columnOf(columns, OBSBLOCK_ID_FIELD)));
        product.progId_ = text(rs, columnOf(columns, PROG_ID_FIELD));
        // Follows the two query conditions: exactly "CALIB" stays, and whatever else the column
        // holds becomes "SCIENCE".
        product.dpCat_ =
            text(rs, columnOf(columns, CATEGORY_FIELD)) == "CALIB" ? "CALIB" : "SCIENCE";
        products.insert(product);
        ++rows;
      }
    }
    return rows;
  }

  // 15 significant digits, as a stream writes a double with precision 15.
  static std::string mjdText(double mjd) {
    std::ostringstream out;
    // The default of 6 digits would write 59000.12345678 as 59000.1, moving the window's edge by
    // more than half an hour.
    out.precision(15);
    out << mjd;
    return out.str();
  }

 private:
  // Turns a comma-separated list into quoted literals for "in (...)". Empty items are dropped, but
  // blanks are not trimmed and stay part of a name.
  static std::string instrumentLiterals(const std::string& instList) {
    std::string literals;
    size_t start = 0;
    // For "A,,B" the items are "A", "" and "B", giving two literals. After a trailing comma start
    // equals the length, where substr returns an empty string instead of throwing, and the loop
    // then ends.
    for (;;) {
      const size_t comma = instList.find(',', start);
      const std::string item =
          instList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!item.empty()) literals += (literals.empty() ? "" : ", ") + corvaneDao::sqlText(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return literals;
  }

  // Passes a count through unchanged and turns a negative one into -1, so the finders can return
  // its result directly. byProgramme affects only the wording of the message.
  static int32_t logged(int32_t rows, const std::string& what, bool byProgramme) {
    if (rows > 0) {
      if (byProgramme) {
        ZEL_LOG_DEBUG("Files retrieval succeeded for prog %s", what.c_str());
      } else {
        ZEL_LOG_DEBUG("Files retrieval succeeded for %s", what.c_str());
      }
    } else if (rows == 0) {
      if (byProgramme) {
        ZEL_LOG_DEBUG("No File retrieved for prog %s", what.c_str());
      } else {
        ZEL_LOG_DEBUG("No File retrieved for  %s", what.c_str());
      }
    } else {
      if (byProgramme) {
        ZEL_LOG_ERROR("Files retrieval failed for prog %s", what.c_str());
      } else {
        ZEL_LOG_ERROR("Files retrieval failed for %s", what.c_str());
      }
      return -1;
    }
    return rows;
  }

  std::string obsDataProductTable_;
};
