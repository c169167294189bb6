// Small helpers over token ranges [b, e) and dotted names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Token.h"
#include "TranslationContext.h"

namespace dbs {

using Range = std::pair<size_t, size_t>;

// The index of the ')' matching the '(' at `open`; throws SqlError.
size_t matchingParen(const Tokens& t, size_t open, size_t end);
// Splits [b, e) at depth-0 commas; an empty part is a syntax error.
std::vector<Range> splitList(const Tokens& t, size_t b, size_t e);
// The first depth-0 word `w` in [b, e), or e.
size_t findWord(const Tokens& t, size_t b, size_t e, const char* w);
// The source text of a range, for messages.
std::string rangeText(const Tokens& t, size_t b, size_t e);

// name(.name)* where ".." leaves an empty part: db..table.
struct DottedName {
  std::vector<std::string> parts;
  size_t end = 0;  // first token after the name
  std::string text;
};
DottedName readDottedName(const Tokens& t, size_t i, size_t e);

// The database name of the session-private temporary tables.
extern const char* const TEMP_DATABASE;

struct TableRef {
  std::string database;
  std::string name;
  std::string sqliteName;  // "db.name"
  std::string written;     // as the statement wrote it
  bool temporary = false;  // #t or tempdb..#t: a TEMP table of the session's own handle
};
// db..t, db.owner.t, db.t (when db is a database; else owner.t), t (current database);
// #t and tempdb..#t are the session's temporary table "tempdb.#t".
TableRef resolveTableName(const TranslationContext& ctx, const DottedName& n);

}  // namespace dbs
