// What the dialect layer needs to know of the session it translates for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BoundValue.h"
#include "Catalogue.h"
#include "ColumnType.h"
#include "DateTimeText.h"
#include "Token.h"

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

// The literals a translator sends as bound parameters (?1, ?2, ...) instead of
// writing them into the SQL: each is one literal token whose translation depends on
// nothing but the token and the column it is stored into, so that a statement of the
// same shape can bind its own literals to the same SQL.
struct LiteralParameters {
  struct Slot {
    size_t token;  // position in the statement's tokens
    DeclaredType target;
  };
  size_t statementBegin = 0;
  std::vector<Slot> slots;
  std::vector<BoundValue> values;

  // The placeholder for the literal at `token`, whose translation stored into `target`
  // is `sql`; nullopt when that is no plain SQLite literal or there are too many.
  std::optional<std::string> add(size_t token, const DeclaredType& target, const std::string& sql) {
    if (slots.size() >= MAX) return std::nullopt;
    std::optional<BoundValue> v = BoundValue::ofLiteral(sql);
    if (!v) return std::nullopt;
    slots.push_back(Slot{token - statementBegin, target});
    values.push_back(std::move(*v));
    return "?" + std::to_string(slots.size());
  }

  // The literal kinds that may become parameters (the others stay in the SQL).
  static bool isBindable(const Token& t) {
    return t.kind == TokenKind::String || t.kind == TokenKind::Number;
  }

  static constexpr size_t MAX = 999;
};

struct TranslationContext {
  Catalogue& catalogue;
  const SessionState& state;
  std::function<bool(const std::string&)> hasDatabase;
  // Set when the statement's translation may be kept for statements of its shape.
  LiteralParameters* params = nullptr;
};

}  // namespace dbs
