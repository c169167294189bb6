// The engine's functions on every connection: getdate() and the conversions the
// dialect layer wraps values in. A failing conversion reports a server message
// as "dbs:<number>:<severity>:<text>", which the error mapping unpacks.
#pragma once

#include <sqlite3.h>

#include <string>

#include "DateTimeText.h"

namespace dbs {

struct FunctionContext {
  DateOrder dateOrder = DateOrder::MDY;
  // getdate() is the same for every row of a statement.
  bool nowValid = false;
  std::string now;
};

class SqlFunctions {
 public:
  // Throws SqliteFailure.
  static void registerAll(sqlite3* db, FunctionContext* context);
  static std::string errorText(int number, int severity, const std::string& text);
  // The id object_id() and sysobjects give a table: a hash of its stored name.
  static int objectId(const std::string& sqliteName);
};

}  // namespace dbs
