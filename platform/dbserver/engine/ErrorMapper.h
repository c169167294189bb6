// Turns an SQLite failure into the server message a client expects.
#pragma once

#include <string>

#include "Catalogue.h"
#include "SqlError.h"
#include "SqliteHandles.h"

namespace dbs {

class ErrorMapper {
 public:
  // creatingIndex: a unique violation comes from building an index, not from a row.
  static SqlError map(const SqliteFailure& f, Catalogue& catalogue, int spid, bool creatingIndex);
};

}  // namespace dbs
