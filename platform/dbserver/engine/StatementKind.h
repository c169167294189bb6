// What a statement is, from its first words.
#pragma once

#include <cstddef>

#include "Token.h"

namespace dbs {

enum class StatementKind {
  Select,
  Insert,
  InsertBulk,  // insert bulk t: the client's bulk rows follow
  Update,
  Delete,
  Truncate,
  Create,
  Drop,
  Alter,
  Transaction,  // begin/commit/rollback/save tran
  Set,
  Use,
  Print,
  Exec,
  NoOp,           // grant, revoke, checkpoint: permissions are not enforced here
  OtherKeyword,   // a statement keyword the dialect does not run (declare, while, ...)
  ProcedureCall,  // a bare name: a procedure call when it opens the batch
};

class StatementKinds {
 public:
  // The kind of the statement [b, e); b < e and t[b] is a word.
  static StatementKind of(const Tokens& t, size_t b, size_t e);
  // Whether it may change data or the schema (refused under set fmtonly on).
  static bool changesData(StatementKind k);
};

}  // namespace dbs
