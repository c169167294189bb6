// insert, update and delete, with the T-SQL forms: optional INTO/FROM, a second
// FROM list naming the target, and set rowcount limiting the rows touched.
#pragma once

#include "TokenUtil.h"
#include "Translation.h"

namespace dbs {

class DmlTranslator {
 public:
  explicit DmlTranslator(TranslationContext& ctx) : ctx_(ctx) {}

  Translation insert(const Tokens& t, size_t b, size_t e);
  Translation update(const Tokens& t, size_t b, size_t e);
  Translation remove(const Tokens& t, size_t b, size_t e);  // delete
  Translation truncate(const Tokens& t, size_t b, size_t e);

 private:
  const TableInfo& target(const Tokens& t, size_t& i, size_t e, TableRef& ref);
  // The FROM list of update/delete: element SQL, and the alias of the element
  // that names the target (empty when none does).
  std::string targetFrom(const Tokens& t, size_t b, size_t e, const TableRef& ref,
                         const std::string& written, Scope& scope, std::string& targetAlias,
                         std::vector<std::string>& others);

  // Makes the value t[b, e) a bound parameter when the context takes them and it is
  // one literal token.
  void bindLiteral(size_t b, size_t e, const Tokens& t, const DeclaredType& target, Expr& v);

  TranslationContext& ctx_;
};

}  // namespace dbs
