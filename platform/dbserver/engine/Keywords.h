// The words the dialect gives a meaning, each with the classes that decide how the
// translators treat it; the tokenizer marks every word token with its classes.
#pragma once

#include <string>

namespace dbs {

namespace KeywordClass {
constexpr unsigned STATEMENT = 1u << 0;       // can only start a statement
constexpr unsigned EXPRESSION = 1u << 1;      // an operator word inside expressions
constexpr unsigned RESERVED = 1u << 2;        // never a name inside an expression
constexpr unsigned CLAUSE = 1u << 3;          // opens a clause of a select
constexpr unsigned FROM_END = 1u << 4;        // ends a table reference in a FROM list
constexpr unsigned NOT_ALIAS = 1u << 5;       // cannot be a column alias
constexpr unsigned NO_ALIAS_AFTER = 1u << 6;  // no column alias can follow it
}  // namespace KeywordClass

class Keywords {
 public:
  // The classes of a lower-case word; 0 for any other word.
  static unsigned classesOf(const std::string& lower);
};

}  // namespace dbs
