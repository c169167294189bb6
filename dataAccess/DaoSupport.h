// Steps that the table access objects share: running a statement that returns no rows
// for its affected-row count, the column and value lists of an insert, the
// file-id/version/disk narrowing of the updates and deletions of the queue and archive
// file tables, and reading a select row by row over its column index.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SybUtils.h"
#include "SybaseConnection.h"
#include "SybaseResultSet.h"

class ServiceConnectionSyb;

namespace daoSupport {

// Runs a statement that returns no rows on any connection holder (header only: the
// packer uses it without linking this library); the row count DB-Library reports,
// or -1 when the command failed (also without an acquired connection).
template <class CONN>
int countedExecute(const std::string& sql, const CONN& conn) {
  SybaseResultSet result = conn.execute(sql);
  if (result.commandSucceeded() != 1) return -1;
  SybaseConnection* c = conn.getConnection();
  if (!c || !c->getDbProcess()) return -1;
  const int count = dbcount(c->getDbProcess());
  return count < 0 ? -1 : count;
}

// Logs the statement, then countedExecute.
int executeCounted(const std::string& sql, const ServiceConnectionSyb& conn);
// Statements that return no rows, logged one by one and sent as one batch (one round
// trip): what executeCounted would have given each of them, in order. A statement
// whose result never came (a dead connection, a batch the server refused) gives -1.
std::vector<int> executeCountedBatch(const std::vector<std::string>& statements,
                                     const ServiceConnectionSyb& conn);

// An INSERT built one column at a time: the column list and the value list in step.
class InsertStatement {
 public:
  explicit InsertStatement(std::string table) : table_(std::move(table)) {}
  // value is an SQL literal as it stands (a number, or a text already quoted).
  void add(const std::string& column, const std::string& value);
  // A text value, quoted for SQL.
  void addText(const std::string& column, const std::string& text);
  // "INSERT INTO table (c1, c2) VALUES (v1, v2)"
  std::string sql() const;

 private:
  std::string table_;
  std::string columns_;
  std::string values_;
};

// file_id always; file_version when the version is above 0; disk_id when not empty.
std::string narrowingClause(const std::string& fileId, int fileVersion, const std::string& diskId);
// "file=F[ version=V][ disk=D]", by the same two tests.
std::string narrowingText(const std::string& fileId, int fileVersion, const std::string& diskId);
// Deletes the rows of table that the narrowing picks and logs "Could not remove what
// TEXT" or "Successfully removed what TEXT"; the count of rows, -1 on failure.
int removeNarrowed(const std::string& table, const std::string& what, const std::string& fileId,
                   int fileVersion, const std::string& diskId, const ServiceConnectionSyb& conn);
// The statement of removeNarrowed, and its log line for the count it gave (-1 for
// any negative count, which it returns; else the count).
std::string removeNarrowedSql(const std::string& table, const std::string& fileId, int fileVersion,
                              const std::string& diskId);
int removeLogged(int count, const std::string& what, const std::string& fileId, int fileVersion,
                 const std::string& diskId);

// Runs a select through the connection's column index and hands each row to onRow with
// that index; the count of rows, -1 (logged) when the command failed.
using RowReader = std::function<void(SybaseResultSet&, const std::map<std::string, int>&)>;
int selectEach(const ServiceConnectionSyb& conn, const std::string& sql, const RowReader& onRow);

// The column number of a select-list item, 0 when the list did not have it.
int columnOf(const std::map<std::string, int>& columns, const std::string& item);
// Getters over a column number from columnOf: NULL (and an unknown column) gives
// 0, 0.0 or an empty text.
long longOrZero(SybaseResultSet& rs, int col);
double doubleOrZero(SybaseResultSet& rs, int col);
std::string stringOrEmpty(SybaseResultSet& rs, int col);

}  // namespace daoSupport
