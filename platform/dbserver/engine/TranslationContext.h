// What the dialect layer needs to know of the session it translates for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Catalogue.h"
#include "DateTimeText.h"

namespace dbs {

// Per-session settings changed by set/use and the values behind @@ variables.
struct SessionState {
  int spid = 0;
  std::string user;
  std::string host;
  std::string database;
  long rowcount = 0;  // set rowcount; 0: no limit
  bool nocount = false;
  bool quotedIdentifiers = false;
  bool fmtonly = false;  // set fmtonly on: selects describe their columns, send no rows
  DateOrder dateOrder = DateOrder::MDY;
  int trancount = 0;
  int64_t lastRowcount = 0;  // @@rowcount
  int lastError = 0;         // @@error
  std::string serverName;
  std::string version;
};

struct TranslationContext {
  Catalogue& catalogue;
  const SessionState& state;
  std::function<bool(const std::string&)> hasDatabase;
};

}  // namespace dbs
