/*
 * Tells which roles a word can play in the dialect, as a set of bits. The table is turned into a
 * hash map on the first lookup and is only read after that. The expression scanner relies on these
 * bits to separate keywords from names and function calls, so a changed entry changes how
 * statements are parsed.
 */
#include "Keywords.h"

#include <string_view>
#include <unordered_map>

namespace dbs {
namespace {

using namespace KeywordClass;

// One word can carry several classes, so they are tested with a mask and not for equality: else is
// both a statement and an expression word. case and null lack the EXPRESSION class because the
// scanner handles them itself before it asks for classes.
struct Keyword {
  const char* word;
  unsigned classes;
};

// Sorted by word.
const Keyword KEYWORDS[] = {
    {"all", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"alter", STATEMENT},
    {"and", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"any", EXPRESSION},
    {"as", RESERVED | FROM_END},
    {"at", CLAUSE | FROM_END},
    {"begin", STATEMENT},
    {"between", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"by", RESERVED},
    {"case", NOT_ALIAS | NO_ALIAS_AFTER},
    {"checkpoint", STATEMENT},
    {"commit", STATEMENT},
    {"compute", RESERVED | CLAUSE | FROM_END},
    {"create", STATEMENT},
    {"cross", FROM_END},
    {"dbcc", STATEMENT},
    {"declare", STATEMENT},
    {"delete", STATEMENT},
    {"distinct", RESERVED | NOT_ALIAS | NO_ALIAS_AFTER},
    {"drop", STATEMENT},
    {"dump", STATEMENT},
    {"else", STATEMENT | EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"end", RESERVED | NOT_ALIAS},
    {"escape", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"exec", STATEMENT},
    {"execute", STATEMENT},
    {"exists", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"for", RESERVED | CLAUSE | FROM_END},
    {"from", RESERVED | CLAUSE},
    {"full", FROM_END},
    {"grant", STATEMENT},
    {"group", RESERVED | CLAUSE | FROM_END},
    {"having", RESERVED | CLAUSE | FROM_END},
    {"holdlock", FROM_END},
    {"if", STATEMENT},
    {"in", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"inner", FROM_END},
    {"insert", STATEMENT},
    {"into", RESERVED | CLAUSE | FROM_END},
    {"is", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"join", RESERVED | FROM_END},
    {"left", FROM_END},
    {"like", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"load", STATEMENT},
    {"noholdlock", FROM_END},
    {"nolock", FROM_END},
    {"not", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"null", NOT_ALIAS},
    {"on", RESERVED | FROM_END},
    {"or", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"order", RESERVED | CLAUSE | FROM_END},
    {"outer", FROM_END},
    {"print", STATEMENT},
    {"raiserror", STATEMENT},
    {"readpast", FROM_END},
    {"readtext", STATEMENT},
    {"return", STATEMENT},
    {"revoke", STATEMENT},
    {"right", FROM_END},
    {"rollback", STATEMENT},
    {"save", STATEMENT},
    {"select", STATEMENT},
    {"set", STATEMENT},
    {"shared", FROM_END},
    {"some", EXPRESSION},
    {"then", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"truncate", STATEMENT},
    {"union", RESERVED | FROM_END},
    {"update", STATEMENT},
    {"use", STATEMENT},
    {"values", RESERVED},
    {"waitfor", STATEMENT},
    {"when", EXPRESSION | NOT_ALIAS | NO_ALIAS_AFTER},
    {"where", RESERVED | CLAUSE | FROM_END},
    {"while", STATEMENT},
    {"writetext", STATEMENT},
};

}  // namespace

// The lookup is exact, so the word has to be in lower case already; SELECT in capitals would count
// as no keyword.
unsigned Keywords::classesOf(const std::string& lower) {
  // Every word of every batch is looked up: a hash, not a search of the table.
  static const std::unordered_map<std::string_view, unsigned> byWord = [] {
    // The keys are views of string literals, which live as long as the program, so nothing is
    // copied. C++ runs this initialisation once, even when several threads arrive together.
    std::unordered_map<std::string_view, unsigned> m;
    // emplace keeps the first entry of a word; a second one further down the table would be
    // ignored.
    for (const Keyword& k : KEYWORDS) m.emplace(k.word, k.classes);
    return m;
  }();
  auto it = byWord.find(std::string_view(lower));
  // Zero means an ordinary word: a test against any mask then fails.
  return it != byWord.end() ? it->second : 0;
}

}  // namespace dbs
