// Decodes the rows of a TDS 5.0 BULK message as FreeTDS sends them after
// `insert bulk T`: each row a length-prefixed data row in the server's own row
// layout (fixed-length columns first, then the variable-length ones located by an
// offset table at the end of the row).
#pragma once

#include <string>
#include <vector>

#include "engine/ResultTypes.h"

namespace dbs::tds {

class BulkRowDecoder {
 public:
  // The columns of the table, in order, as `insert bulk` described them.
  explicit BulkRowDecoder(const std::vector<Column>& columns) : columns_(columns) {}

  // Throws EncodeError on a malformed message.
  std::vector<Row> decode(const std::string& payload) const;

 private:
  const std::vector<Column>& columns_;
};

}  // namespace dbs::tds
