// Encodes one result set as a ROWFMT token and ROW tokens. Given all rows, the column
// formats are chosen from the declared types and the values together: a VARCHAR
// whose values exceed 255 bytes goes out as LONGCHAR (the client sees CHAR either
// way), a BIT column holding NULLs as a nullable 1-byte integer (TDS 5.0's BIT
// cannot be NULL), a NOT NULL column holding a NULL in its N form, and a character
// or binary column's size covers its longest value. Given the columns alone (rows
// that stream), the formats are the columns as they are, and a value they cannot
// carry is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ResultTypes.h"

namespace dbs::tds {

class RowWriter;

class ResultSetEncoder {
 public:
  // Throws EncodeError when a value cannot be carried by its column's type.
  ResultSetEncoder(const std::vector<Column>& columns, const std::vector<Row>& rows);
  explicit ResultSetEncoder(const std::vector<Column>& columns);

  // Appends the ROWFMT and the ROW tokens to `out`; `tokenEnds` receives the offset
  // just after each token, the points where a reply may be cut short.
  void encode(std::string& out, std::vector<size_t>& tokenEnds) const;
  void encodeFormat(std::string& out) const;
  // One ROW token; allocates nothing once `out` has room.
  void encodeRow(std::string& out, const Row& row) const;

 private:
  struct Format {
    std::string name;
    WireType type;
    uint32_t size;
    bool nullable;
    uint8_t precision;
    uint8_t scale;
  };

  void chooseFormats(const std::vector<Column>& columns);
  void encodeValue(RowWriter& w, const Format& f, const Value& v) const;

  const std::vector<Row>* rows_;
  std::vector<Format> formats_;
  mutable std::string scratch_;  // a value converted to text
};

}  // namespace dbs::tds
