// Translates a select statement (with union, subqueries in FROM and the T-SQL
// select-list forms) into SQLite text, naming and typing its result columns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ExpressionTranslator.h"
#include "Scope.h"
#include "Token.h"
#include "TranslationContext.h"

namespace dbs {

struct ResultColumn {
  std::string name;
  std::optional<ColumnType> type;
};

struct SelectOutput {
  std::string sql;
  std::vector<ResultColumn> columns;
};

// Wraps select item `index` before it is stored (insert ... select).
using ItemConversion = std::function<Expr(const Expr& item, size_t index)>;

class SelectTranslator {
 public:
  SelectTranslator(TranslationContext& ctx, const Scope* outer) : ctx_(ctx), outer_(outer) {}

  // Tokens [b, e) begin with "select". limit > 0 caps the rows (set rowcount).
  SelectOutput translate(const Tokens& t, size_t b, size_t e, long limit,
                         const ItemConversion* conv);

  // The FROM list [b, e) into `scope`; returns its SQLite text.
  std::string fromList(const Tokens& t, size_t b, size_t e, Scope& scope);
  // One element of a FROM list (a table and its joins).
  std::string fromElement(const Tokens& t, size_t b, size_t e, Scope& scope);

 private:
  SelectOutput core(const Tokens& t, size_t b, size_t e, const ItemConversion* conv);
  std::string tableRef(const Tokens& t, size_t& i, size_t e, Scope& scope);
  // What a select item uses, for the grouping check.
  struct ItemUse {
    std::string sql;
    std::vector<std::string> bareColumns;
    bool aggregate;
  };
  void items(const Tokens& t, size_t b, size_t e, Scope& scope, const ItemConversion* conv,
             SelectOutput& out, std::string& sql, std::vector<ItemUse>& uses);

  TranslationContext& ctx_;
  const Scope* outer_;
};

}  // namespace dbs
