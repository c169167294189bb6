/*
 * Classifies a statement by looking up its first word in a table, reading a second word just for
 * insert, and tells which kinds count as changing data.
 */
#include "StatementKind.h"

#include <cstring>

#include "Keywords.h"

namespace dbs {

StatementKind StatementKinds::of(const Tokens& t, size_t b, size_t e) {
  static const struct {
    const char* word;
    StatementKind kind;
  } FIRST_WORDS[] = {
      {"select", StatementKind::Select},
      {"insert", StatementKind::Insert},
      {"update", StatementKind::Update},
      {"delete", StatementKind::Delete},
      {"truncate", StatementKind::Truncate},
      {"create", StatementKind::Create},
      {"drop", StatementKind::Drop},
      {"alter", StatementKind::Alter},
      {"begin", StatementKind::Transaction},
      {"commit", StatementKind::Transaction},
      {"rollback", StatementKind::Transaction},
      {"save", StatementKind::Transaction},
      {"set", StatementKind::Set},
      {"use", StatementKind::Use},
      {"print", StatementKind::Print},
      {"exec", StatementKind::Exec},
      {"execute", StatementKind::Exec},
      {"grant", StatementKind::NoOp},
      {"revoke", StatementKind::NoOp},
      {"checkpoint", StatementKind::NoOp},
  };
  const Token& k = t[b];
  for (const auto& f : FIRST_WORDS) {
    if (k.lower != f.word) continue;
    // The bound check keeps a lone insert at the end of its range from reading the next
    // statement's token.
    if (f.kind == StatementKind::Insert && b + 1 < e && t[b + 1].isWord("bulk"))
      return StatementKind::InsertBulk;
    return f.kind;
  }
  // Reached when the table has no match, so a keyword listed there gets its own kind before this
  // test.
  return k.isKeyword(KeywordClass::STATEMENT) ? StatementKind::OtherKeyword
                                              : StatementKind::ProcedureCall;
}

// Exec and ProcedureCall count as changes because the kind says nothing of what the procedure
// does. A kind added to the enum falls to the default, false, until it is listed here.
bool StatementKinds::changesData(StatementKind k) {
  switch (k) {
    case StatementKind::Insert:
    case StatementKind::InsertBulk:
    case StatementKind::Update:
    case StatementKind::Delete:
    case StatementKind::Truncate:
    case StatementKind::Create:
    case StatementKind::Drop:
    case StatementKind::Alter:
    case StatementKind::Exec:
    case StatementKind::ProcedureCall:
      return true;
    default:
      return false;
  }
}

}  // namespace dbs
