/*
 * Counts the rows of one file id and version: find builds the WHERE clause, select the statement,
 * and executeQuery runs it and takes the count from the connection, not the rows themselves.
 */
#include "KestFilesSafeDAOSyb.h"

#include "ServiceConnectionSyb.h"
#include "SybUtils.h"
#include "SybaseConnection.h"

const std::string KestFilesSafeDAOSyb::fileIdField = "file_id";
const std::string KestFilesSafeDAOSyb::fileVersionField = "file_version";

KestFilesSafeDAOSyb::KestFilesSafeDAOSyb(const std::string& tableName) : tableName_(tableName) {}

int KestFilesSafeDAOSyb::find(const std::string& fileId, int fileVersion,
                              const ServiceConnectionSyb& conn) const {
  return select(conn, fileIdField + " = " + SybUtils::quoteForSQL(fileId) + " AND " +
                          fileVersionField + " = " + std::to_string(fileVersion));
}

int KestFilesSafeDAOSyb::select(const ServiceConnectionSyb& conn,
                                const std::string& whereClause) const {
  return executeQuery("SELECT " + allFields() + " FROM " + tableName_ + " WHERE " + whereClause,
                      conn);
}

// The rows are released before dbcount is read, so that the count covers the whole result. No
// match gives 0, while a failed command, a missing process or a negative dbcount gives -1.
int KestFilesSafeDAOSyb::executeQuery(std::string sql, const ServiceConnectionSyb& conn) const {
  SybaseResultSet rs = conn.execute(sql);
  rs.releaseResults();
  if (rs.commandSucceeded() != 1) return -1;
  SybaseConnection* c = conn.getConnection();
  if (!c || !c->getDbProcess()) return -1;
  const int count = dbcount(c->getDbProcess());
  return count < 0 ? -1 : count;
}

std::string KestFilesSafeDAOSyb::allFields() { return fileIdField + ", " + fileVersionField; }
