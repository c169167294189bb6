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
// nothing but the token, the way it is used and the column it meets, so that a
// statement of the same shape can bind its own literals to the same SQL.
struct LiteralParameters {
  enum class Use {
    Stored,                 // stored into `target` (insert values, update set)
    Compared,               // compared with a column as it is
    ComparedDateTime,       // compared with a datetime column: the stored form
    ComparedSmallDateTime,  // ... a smalldatetime column
    ComparedAsText,         // a number compared with a numeric/decimal column: its text
  };
  struct Slot {
    size_t token;  // position in the statement's tokens
    Use use;
    DeclaredType target;
  };
  const Token* first = nullptr;  // the statement's tokens
  const Token* last = nullptr;   // one past them
  std::vector<Slot> slots;
  std::vector<BoundValue> values;

  // The placeholder for the literal `token` used so, whose translation is `sql`;
  // nullopt when that is no plain SQLite literal, the token is not one of the
  // statement's own (a translator's copy), or there are too many.
  std::optional<std::string> add(const Token* token, Use use, const DeclaredType& target,
                                 const std::string& sql) {
    const std::less<const Token*> before;  // a total order, for a token from elsewhere too
    if (slots.size() >= MAX || before(token, first) || !before(token, last)) return std::nullopt;
    std::optional<BoundValue> v = BoundValue::ofLiteral(sql);
    if (!v) return std::nullopt;
    slots.push_back(Slot{static_cast<size_t>(token - first), use, target});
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
