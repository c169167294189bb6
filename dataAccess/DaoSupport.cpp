/*
 * Sends SQL text through a ServiceConnectionSyb and reduces the outcome to a row count, with -1
 * for failure. Single statements go through countedExecute, batches walk the DB-Library results
 * one by one, and selects hand their rows to a callback. The narrowing functions build the SQL
 * condition and its log text from the same tests, so a log line describes the rows that were
 * addressed.
 */
#include "DaoSupport.h"

#include "ServiceConnectionSyb.h"
#include "SybUtils.h"
#include "SybaseConnection.h"
#include "ZelLog.h"

namespace daoSupport {

int executeCounted(const std::string& sql, const ServiceConnectionSyb& conn) {
  ZEL_LOG_DEBUG("%s", sql.c_str());
  return countedExecute(sql, conn);
}

std::vector<int> executeCountedBatch(const std::vector<std::string>& statements,
                                     const ServiceConnectionSyb& conn) {
  // Every count starts as a failure, so each early return or break leaves -1 for the statements
  // that were not reached.
  std::vector<int> counts(statements.size(), -1);
  if (statements.empty()) return counts;
  std::string batch;
  for (const std::string& sql : statements) {
    ZEL_LOG_DEBUG("%s", sql.c_str());
    batch += sql;
    // The line break keeps the end of one statement from running into the start of the next.
    batch += '\n';
  }
  SybaseResultSet first = conn.execute(batch);
  SybaseConnection* c = conn.getConnection();
  if (!first.isValid() || !c || !c->getDbProcess()) return counts;
  DBPROCESS* proc = c->getDbProcess();
  if (dbdead(proc)) return counts;
  // DB-Library reports a failure of the first statement at dbsqlexec; each later
  // statement, and a first one that succeeded, is one dbresults.
  for (size_t i = first.commandSucceeded() == 1 ? 0 : 1; i < counts.size(); ++i) {
    // Each call moves on to the next statement's result. If the first of three statements failed,
    // the loop starts at 1: counts[0] stays -1 and the next two results fill counts[1] and
    // counts[2].
    const RETCODE rc = dbresults(proc);
    if (rc == NO_MORE_RESULTS) break;
    if (rc == SUCCEED) {
      // Rows that a statement returns after all are read and dropped, since DB-Library wants a
      // result finished before the next dbresults.
      STATUS row;
      while ((row = dbnextrow(proc)) != NO_MORE_ROWS && row != FAIL) {
      }
      const int count = dbcount(proc);
      counts[i] = count < 0 ? -1 : count;
    } else if (dbdead(proc)) {
      // On a live connection a failed statement just keeps its -1 and the loop goes on to the next
      // one.
      break;
    }
  }
  return counts;
}

// One test on columns_ places the comma in both lists, which keeps them in step: add("a", "1")
// then add("b", "2") gives "a, b" and "1, 2".
void InsertStatement::add(const std::string& column, const std::string& value) {
  if (!columns_.empty()) {
    columns_ += ", ";
    values_ += ", ";
  }
  columns_ += column;
  values_ += value;
}

void InsertStatement::addText(const std::string& column, const std::string& text) {
  add(column, SybUtils::quoteForSQL(text));
}

std::string InsertStatement::sql() const {
  return "INSERT INTO " + table_ + " (" + columns_ + ") VALUES (" + values_ + ")";
}

// With fileId F, version 0 and no disk the clause has only the file_id test, so a deletion built
// on it takes every version on every disk.
std::string narrowingClause(const std::string& fileId, int fileVersion, const std::string& diskId) {
  std::string clause = "file_id = " + SybUtils::quoteForSQL(fileId);
  if (fileVersion > 0) clause += " AND file_version = " + std::to_string(fileVersion);
  if (!diskId.empty()) clause += " AND disk_id = " + SybUtils::quoteForSQL(diskId);
  return clause;
}

// Meant for logging: the values are not quoted, as in "file=F version=3".
std::string narrowingText(const std::string& fileId, int fileVersion, const std::string& diskId) {
  std::string text = "file=" + fileId;
  if (fileVersion > 0) text += " version=" + std::to_string(fileVersion);
  if (!diskId.empty()) text += " disk=" + diskId;
  return text;
}

int removeNarrowed(const std::string& table, const std::string& what, const std::string& fileId,
                   int fileVersion, const std::string& diskId, const ServiceConnectionSyb& conn) {
  return removeLogged(executeCounted(removeNarrowedSql(table, fileId, fileVersion, diskId), conn),
                      what, fileId, fileVersion, diskId);
}

std::string removeNarrowedSql(const std::string& table, const std::string& fileId, int fileVersion,
                              const std::string& diskId) {
  return "DELETE FROM " + table + " WHERE " + narrowingClause(fileId, fileVersion, diskId);
}

// A count of 0 is logged as a success too; only a negative count means that the command failed.
int removeLogged(int count, const std::string& what, const std::string& fileId, int fileVersion,
                 const std::string& diskId) {
  const std::string description = narrowingText(fileId, fileVersion, diskId);
  if (count < 0) {
    ZEL_LOG_DEBUG("Could not remove %s %s", what.c_str(), description.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Successfully removed %s %s", what.c_str(), description.c_str());
  return count;
}

// The row number in the result is not passed on; onRow gets the result set standing on the current
// row and must not advance it, or rows would be skipped and the count would be too low.
int selectEach(const ServiceConnectionSyb& conn, const std::string& sql, const RowReader& onRow) {
  SybaseResultSet rs;
  std::map<std::string, int> index;
  if (conn.executeSelect(sql, rs, index) == -1) {
    ZEL_LOG_ERROR("Error executing SQL command %s", sql.c_str());
    return -1;
  }
  int count = 0;
  if (rs.hasResultSet()) {
    while (rs.next()) {
      onRow(rs, index);
      ++count;
    }
  }
  return count;
}

int columnOf(const std::map<std::string, int>& columns, const std::string& item) {
  auto it = columns.find(item);
  return it == columns.end() ? 0 : it->second;
}

// The column test comes first, so isNull is not asked about column 0, the answer of columnOf for
// an unknown item.
long longOrZero(SybaseResultSet& rs, int col) {
  return col > 0 && !rs.isNull(col) ? rs.getLongValue(col) : 0;
}

double doubleOrZero(SybaseResultSet& rs, int col) {
  return col > 0 && !rs.isNull(col) ? rs.getDoubleValue(col) : 0.0;
}

std::string stringOrEmpty(SybaseResultSet& rs, int col) {
  return col > 0 && !rs.isNull(col) ? rs.getStringValue(col) : std::string();
}

}  // namespace daoSupport
