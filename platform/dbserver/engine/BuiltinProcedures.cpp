/*
 * Answers the system procedures by name. The dispatcher picks a handler, which looks up its
 * arguments by name or position, starts from an empty procedure result and adds rows, messages or
 * a return status. Missing required arguments and unknown names throw SqlError, while a wrong
 * table qualifier or a failed kill comes back as a message with return status 1. Only the key
 * procedure runs SQL through the session's query runner; the others use the catalogue, the process
 * registry or the engine.
 */
#include "BuiltinProcedures.h"

#include <cstdlib>

#include "SqlError.h"
#include "SqliteEngine.h"
#include "SqliteHandles.h"

namespace dbs {
namespace {

StatementResult procedureResult() {
  StatementResult r;
  r.isProcedure = true;
  return r;
}

Column column(const char* name, WireType type, uint32_t size, bool nullable = true) {
  Column c;
  c.name = name;
  c.type = type;
  c.size = size;
  c.nullable = nullable;
  return c;
}

Value textOrNull(const std::string& s) { return s.empty() ? Value() : Value(s); }

}  // namespace

// A matching name wins wherever it stands. Otherwise the argument at that position counts, but
// only if it is unnamed, so a value named for another parameter is never taken by mistake. An
// explicit NULL is still returned, so callers check isNull as well as nullptr.
const ProcArg* BuiltinProcedures::arg(const ProcedureCall& c, const char* name, size_t position) {
  for (const auto& a : c.args)
    if (a.name == name) return &a;
  if (position < c.args.size() && c.args[position].name.empty()) return &c.args[position];
  return nullptr;
}

// Names are compared exactly and must arrive in lower case. With test hooks off, the sp_dbs_
// procedures fall through to error 2812 like any unknown name.
StatementResult BuiltinProcedures::call(const ProcedureCall& c) {
  if (c.name == "sp_get_key") return getKey(c);
  if (c.name == "sp_tables") return tables(c);
  if (c.name == "sp_who") return who(c);
  // Key documentation and permission procedures: nothing here depends on them.
  if (c.name == "sp_primarykey" || c.name == "sp_foreignkey" || c.name == "sp_commonkey" ||
      c.name == "sp_adduser" || c.name == "sp_addgroup" || c.name == "sp_changegroup")
    return procedureResult();
  if (engine_.testHooks()) {
    if (c.name == "sp_dbs_fail") return fail(c);
    if (c.name == "sp_dbs_kill") return kill(c);
  }
  throw SqlError(
      2812, 16,
      "Stored procedure '" + c.written +
          "' not found. Specify owner.objectname or use sp_help to check whether the object exists "
          "(sp_help may produce lots of output).");
}

StatementResult BuiltinProcedures::getKey(const ProcedureCall& c) {
  const ProcArg* name = arg(c, "key_name", 0);
  const ProcArg* count = arg(c, "count", 1);
  if (!name || name->isNull)
    throw SqlError(201, 16,
                   "Procedure sp_get_key expects parameter @key_name, which was not supplied.");
  // atol gives 0 for text that is not a number, so that, zero and negative counts all reserve a
  // single key.
  long step = count && !count->isNull ? std::atol(count->text.c_str()) : 1;
  if (step < 1) step = 1;
  const std::string s = std::to_string(step);
  StatementResult r = procedureResult();
  // The row stores the last key reserved, and subtracting the step gives the first of the block.
  // With a count of 10, a new key stores 10 and returns 1, and the next call stores 20 and returns
  // 11. Insert, update and read must stay one statement, or two sessions could get the same block.
  // The row belongs to the database of the call, which may differ from the session's current one.
  run_("INSERT INTO \"master.dbs_keys\" (\"db_name\", \"key_name\", \"key_value\") VALUES (" +
           quoteString(c.database) + ", " + quoteString(name->text) + ", " + s +
           ") ON CONFLICT (\"db_name\", \"key_name\") DO UPDATE SET \"key_value\" = \"key_value\" "
           "+ " +
           s + " RETURNING \"key_value\" - " + s + " + 1",
       {{"", ColumnType::of(WireType::Int4, 4, false)}}, r);
  return r;
}

StatementResult BuiltinProcedures::tables(const ProcedureCall& c) {
  const ProcArg* name = arg(c, "table_name", 0);
  const ProcArg* owner = arg(c, "table_owner", 1);
  const ProcArg* qualifier = arg(c, "table_qualifier", 2);
  const ProcArg* type = arg(c, "table_type", 3);
  StatementResult r = procedureResult();
  // Only the current database can be listed. The refusal is returned with its own message and
  // status instead of being thrown.
  if (qualifier && !qualifier->isNull && qualifier->text != state_.database) {
    Message m;
    m.number = 18039;
    m.severity = 16;
    m.text = "Table qualifier must be name of current database.";
    m.procedure = "sp_tables";
    r.messages.push_back(m);
    r.failed = true;
    r.returnStatus = 1;
    return r;
  }
  r.hasRows = true;
  r.columns = {
      column("TABLE_QUALIFIER", WireType::VarChar, 32),
      column("TABLE_OWNER", WireType::VarChar, 32), column("TABLE_NAME", WireType::VarChar, 32),
      column("TABLE_TYPE", WireType::VarChar, 32), column("REMARKS", WireType::VarChar, 254)};
  const std::string pattern = name && !name->isNull ? name->text : "%";
  // Every object is reported as owned by dbo, so the owner pattern is matched once. If it does not
  // match, the reply still has its columns, with no rows and a count of 0.
  const bool ownerOk = !owner || owner->isNull || likeMatch(owner->text, "dbo");
  for (const TableInfo* t : catalogue_.tablesOf(state_.database, pattern)) {
    if (!ownerOk) break;
    std::string kind =
        t->isView ? "VIEW" : (t->name.compare(0, 3, "sys") == 0 ? "SYSTEM TABLE" : "TABLE");
    // The type may be a quoted list such as 'TABLE','VIEW' or one bare word. Searching with the
    // quotes included keeps TABLE from matching inside 'SYSTEM TABLE'.
    if (type && !type->isNull && type->text.find("'" + kind + "'") == std::string::npos &&
        type->text != kind)
      continue;
    r.rows.push_back(
        {Value(state_.database), Value(std::string("dbo")), Value(t->name), Value(kind), Value()});
  }
  r.countValid = true;
  r.count = static_cast<int64_t>(r.rows.size());
  return r;
}

StatementResult BuiltinProcedures::who(const ProcedureCall& c) {
  const ProcArg* filter = arg(c, "loginame", 0);
  StatementResult r = procedureResult();
  r.hasRows = true;
  r.columns = {
      column("fid", WireType::Int4, 4, false),      column("spid", WireType::Int4, 4, false),
      column("status", WireType::VarChar, 12),      column("loginame", WireType::VarChar, 30),
      column("origname", WireType::VarChar, 30),    column("hostname", WireType::VarChar, 30),
      column("blk_spid", WireType::Int4, 4, false), column("dbname", WireType::VarChar, 30),
      column("cmd", WireType::VarChar, 30)};
  // The rows come from a snapshot of the registry. A numeric filter selects by spid and any other
  // by exact login name.
  for (const ProcessInfo& p : engine_.registry().snapshot()) {
    if (filter && !filter->isNull) {
      if (filter->isNumber ? std::atoi(filter->text.c_str()) != p.spid : filter->text != p.loginame)
        continue;
    }
    // fid and blk_spid are constant zeros, and both login columns carry the same name. Empty
    // strings go out as NULL.
    r.rows.push_back({Value(int64_t(0)), Value(int64_t(p.spid)), Value(p.status),
                      textOrNull(p.loginame), textOrNull(p.loginame), textOrNull(p.hostname),
                      Value(int64_t(0)), textOrNull(p.database), Value(p.cmd)});
  }
  r.countValid = true;
  r.count = static_cast<int64_t>(r.rows.size());
  return r;
}

// Registers a fault with the engine from a pattern and a message number, which must be numeric. A
// missing or non-numeric severity falls back to 16.
StatementResult BuiltinProcedures::fail(const ProcedureCall& c) {
  const ProcArg* pattern = arg(c, "pattern", 0);
  const ProcArg* number = arg(c, "msgno", 1);
  const ProcArg* severity = arg(c, "severity", 2);
  if (!pattern || pattern->text.empty() || !number || !number->isNumber)
    throw SqlError(201, 16, "Procedure sp_dbs_fail expects 'pattern', msgno[, severity].");
  engine_.addFault(pattern->text, std::atoi(number->text.c_str()),
                   severity && severity->isNumber ? std::atoi(severity->text.c_str()) : 16);
  return procedureResult();
}

StatementResult BuiltinProcedures::kill(const ProcedureCall& c) {
  const ProcArg* spid = arg(c, "spid", 0);
  if (!spid || !spid->isNumber) throw SqlError(201, 16, "Procedure sp_dbs_kill expects a spid.");
  StatementResult r = procedureResult();
  // When the engine reports that it dropped nothing, the caller gets a severity 0 message and
  // return status 1, but the result is not marked as failed.
  if (!engine_.kill(std::atoi(spid->text.c_str()))) {
    Message m;
    m.number = 0;
    m.severity = 0;
    m.text = "No session with spid " + spid->text + " could be dropped.";
    m.procedure = "sp_dbs_kill";
    r.messages.push_back(m);
    r.returnStatus = 1;
  }
  return r;
}

}  // namespace dbs
