// Exact numeric(p,s) values as decimal text: how they are stored ("-12.50", exactly s
// digits after the point), converted, rounded and compared. SQLite's own numbers are
// doubles, which would lose digits beyond the 15th.
#pragma once

#include <sqlite3.h>

#include <string>

namespace dbs {

class NumericText {
 public:
  enum class Status { Ok, NotANumber, Overflow };

  // `in` (blanks around it allowed, an exponent too) rounded half away from zero to
  // `scale` digits; Overflow when more than `precision` digits remain.
  static Status canonical(const std::string& in, int precision, int scale, std::string& out);
  // A double as its shortest decimal text (up to 15 significant digits), then as above.
  static Status fromDouble(double d, int precision, int scale, std::string& out);
  // Compares two decimal texts by value; texts that are not numbers compare as bytes.
  static int compare(const std::string& a, const std::string& b);

  // The collation numeric columns are declared with, so that ORDER BY, min/max,
  // DISTINCT and comparisons with literals follow the value.
  static constexpr const char* COLLATION = "dbs_numeric";
  // Throws SqliteFailure.
  static void registerCollation(sqlite3* db);
};

}  // namespace dbs
