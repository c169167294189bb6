// The system procedures the stand-in provides: sp_get_key, sp_tables, sp_who,
// and with test hooks on, sp_dbs_fail and sp_dbs_kill.
//
// sp_get_key 'NAME', n: the keys live in master..dbs_keys (db_name, key_name,
// key_value), one row per database the procedure is called in and key name,
// created on first use. Each call adds max(n, 1) to the key in one atomic
// statement and returns the first value of the block it reserved: 1, 2, 3, ...
// for successive calls with n of 0 or 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "ResultTypes.h"
#include "SelectTranslator.h"
#include "TranslationContext.h"

namespace dbs {

class SqliteEngine;

struct ProcArg {
  std::string name;  // lower case without '@'; empty when positional
  bool isNull = false;
  bool isNumber = false;
  std::string text;
};

struct ProcedureCall {
  std::string name;      // lower case, without database or owner
  std::string written;   // as written
  std::string database;  // the database named in front of it, else the current one
  std::vector<ProcArg> args;
};

class BuiltinProcedures {
 public:
  // Runs SQL on the session's connection and reads its rows into `out`.
  using QueryRunner = std::function<void(
      const std::string& sql, const std::vector<ResultColumn>& hints, StatementResult& out)>;

  BuiltinProcedures(SqliteEngine& engine, Catalogue& catalogue, const SessionState& state,
                    QueryRunner run)
      : engine_(engine), catalogue_(catalogue), state_(state), run_(std::move(run)) {}

  // Throws SqlError (2812 for an unknown procedure).
  StatementResult call(const ProcedureCall& call);

 private:
  StatementResult getKey(const ProcedureCall& c);
  StatementResult tables(const ProcedureCall& c);
  StatementResult who(const ProcedureCall& c);
  StatementResult fail(const ProcedureCall& c);
  StatementResult kill(const ProcedureCall& c);
  // Argument by name or position; nullptr when absent.
  static const ProcArg* arg(const ProcedureCall& c, const char* name, size_t position);

  SqliteEngine& engine_;
  Catalogue& catalogue_;
  const SessionState& state_;
  QueryRunner run_;
};

}  // namespace dbs
