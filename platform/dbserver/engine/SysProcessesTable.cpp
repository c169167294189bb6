/*
 * Presents the running sessions to SQLite as rows through virtual-table callbacks. install hands
 * the registry over as the module's aux pointer, and xConnect stores it in the table object.
 * xFilter then copies a snapshot into the cursor, and the row callbacks walk that copy, so a scan
 * sees one fixed list while sessions come and go. The case numbers in xColumn must follow the
 * column order declared in xConnect.
 */
#include "SysProcessesTable.h"

#include <cstring>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "SessionRegistry.h"
#include "SqliteHandles.h"

namespace dbs {
namespace {

// SQLite holds a pointer to `base`, and the callbacks cast it back to Table, so `base` has to stay
// the first member. Cursor follows the same rule.
struct Table {
  sqlite3_vtab base;
  SessionRegistry* registry;
};

struct Cursor {
  sqlite3_vtab_cursor base;
  std::vector<ProcessInfo> rows;
  size_t pos = 0;
};

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  // RTRIM makes comparisons ignore trailing blanks, so the unpadded text in a row equals a char
  // value padded to the declared length.
  int rc = sqlite3_declare_vtab(
      db,
      "CREATE TABLE x(spid smallint, status char(12) COLLATE RTRIM, "
      "hostname char(30) COLLATE RTRIM, program_name char(30) COLLATE RTRIM, "
      "hostprocess char(30) COLLATE RTRIM, cmd char(30) COLLATE RTRIM, dbid smallint, "
      "loginame varchar(30) COLLATE RTRIM, login_time datetime)");
  if (rc != SQLITE_OK) return rc;
  // The empty parentheses zero the base, whose error message pointer SQLite expects to start as
  // null.
  auto* t = new Table();
  t->registry = static_cast<SessionRegistry*>(aux);
  *out = &t->base;
  return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* v) {
  delete reinterpret_cast<Table*>(v);
  return SQLITE_OK;
}

// No constraint is claimed, so xFilter gets no arguments and SQLite tests the WHERE terms on the
// rows itself.
int xBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 10;
  info->estimatedRows = 10;
  return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new Cursor();
  *out = &c->base;
  return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c) {
  delete reinterpret_cast<Cursor*>(c);
  return SQLITE_OK;
}

// SQLite may call this again on an open cursor, for instance on the inner side of a join; a new
// snapshot is taken and the position rewound.
int xFilter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  auto* t = reinterpret_cast<Table*>(cur->pVtab);
  c->rows = t->registry->snapshot();
  c->pos = 0;
  return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<Cursor*>(cur)->pos;
  return SQLITE_OK;
}

// True at once for an empty snapshot. SQLite asks this before it reads a row, which is why xColumn
// indexes without a check.
int xEof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  return c->pos >= c->rows.size();
}

// SQLITE_TRANSIENT makes SQLite copy the text, since the row goes away with the next xFilter or
// xClose.
void text(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  const ProcessInfo& p = reinterpret_cast<Cursor*>(cur)->rows[reinterpret_cast<Cursor*>(cur)->pos];
  switch (col) {
    case 0:
      sqlite3_result_int(ctx, p.spid);
      break;
    case 1:
      text(ctx, p.status);
      break;
    case 2:
      text(ctx, p.hostname);
      break;
    case 3:
      text(ctx, p.program);
      break;
    case 4:
      text(ctx, p.hostprocess);
      break;
    case 5:
      text(ctx, p.cmd);
      break;
    case 6:
      sqlite3_result_int(ctx, p.dbid);
      break;
    case 7:
      text(ctx, p.loginame);
      break;
    case 8:
      text(ctx, p.loginTime);
      break;
    default:
      sqlite3_result_null(ctx);
      break;
  }
  return SQLITE_OK;
}

// The position in the snapshot identifies a row within one scan; it is no lasting id for a
// session.
int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(cur)->pos);
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m;
  // Callbacks left null count as not implemented; without xUpdate the table is read-only.
  std::memset(&m, 0, sizeof m);
  m.iVersion = 0;
  m.xCreate = nullptr;  // eponymous only
  m.xConnect = xConnect;
  m.xBestIndex = xBestIndex;
  m.xDisconnect = xDisconnect;
  m.xDestroy = xDisconnect;
  m.xOpen = xOpen;
  m.xClose = xClose;
  m.xFilter = xFilter;
  m.xNext = xNext;
  m.xEof = xEof;
  m.xColumn = xColumn;
  m.xRowid = xRowid;
  return m;
}

// SQLite keeps the pointer to this structure instead of copying it, so it needs static storage.
const sqlite3_module MODULE = makeModule();

}  // namespace

void SysProcessesTable::install(sqlite3* db, SessionRegistry* registry) {
  int rc = sqlite3_create_module(db, Catalogue::SYSPROCESSES, &MODULE, registry);
  if (rc != SQLITE_OK) throw SqliteFailure(rc, sqlite3_errmsg(db));
}

}  // namespace dbs
