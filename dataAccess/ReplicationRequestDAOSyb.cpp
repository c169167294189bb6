/*
 * Builds the SQL for the replication queue table as text and runs it on a connection that the
 * caller has acquired and later releases. Inserts, updates and removals return a row count, or -1
 * on failure; the batch forms return one such result per row given. Single and batch updates share
 * the same clause, statement and logging helpers, so both produce the same SQL for a row. The
 * lookups all pass through select_, which turns result rows into ReplicationRequest objects. No
 * method begins or commits a transaction, so grouping several calls into one is up to the caller.
 */
#include "ReplicationRequestDAOSyb.h"

#include "DaoSupport.h"
#include "ServiceConnectionSyb.h"
#include "SybUtils.h"
#include "ZelLog.h"

const std::string ReplicationRequestDAOSyb::fileIdField = "file_id";
const std::string ReplicationRequestDAOSyb::fileVersionField = "file_version";
const std::string ReplicationRequestDAOSyb::diskIdField = "disk_id";
const std::string ReplicationRequestDAOSyb::submitterIdField = "submitter_id";
const std::string ReplicationRequestDAOSyb::submissionTimeField = "submission_time";
const std::string ReplicationRequestDAOSyb::priorityField = "priority";
const std::string ReplicationRequestDAOSyb::statusIdField = "status_id";
const std::string ReplicationRequestDAOSyb::lastUpdateTimeField = "last_update_time";
const std::string ReplicationRequestDAOSyb::messageField = "message";
const std::string ReplicationRequestDAOSyb::statusStringField = "status_string";

ReplicationRequestDAOSyb::ReplicationRequestDAOSyb(const std::string& tableName)
    : tableName_(tableName) {}

int ReplicationRequestDAOSyb::insert(const ReplicationRequest& request,
                                     const ServiceConnectionSyb& conn) const {
  // A row without a file id could not be addressed by the later updates and removals, which select
  // by file id.
  if (request.fileId().empty()) {
    ZEL_LOG_ERROR("Can't insert replication request with empty fileId");
    return -1;
  }
  daoSupport::InsertStatement insert(tableName_);
  insert.addText(fileIdField, request.fileId());
  // Columns whose value is 0 or empty are left out of the statement, so the table's own default or
  // NULL applies to them. The submission time is not sent at all, even when the request carries
  // one.
  if (request.fileVersion() != 0)
    insert.add(fileVersionField, std::to_string(request.fileVersion()));
  if (!request.diskId().empty()) insert.addText(diskIdField, request.diskId());
  if (!request.submitterId().empty()) insert.addText(submitterIdField, request.submitterId());
  if (request.priority() != 0) insert.add(priorityField, std::to_string(request.priority()));
  // Written unconditionally, unlike the other numbers: 0 is a real status here, Scheduled, and not
  // a sign of an unset field.
  insert.add(statusIdField, std::to_string(static_cast<int>(request.statusId())));
  if (!request.message().empty()) insert.addText(messageField, request.message());

  const int count = executeQuery(insert.sql(), conn);
  if (count < 0) {
    ZEL_LOG_DEBUG("Could not submit replication request for file %s", request.fileId().c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Successfully submitted replication request for file %s", request.fileId().c_str());
  return count;
}

int ReplicationRequestDAOSyb::update(const std::string& fileId, int fileVersion,
                                     const std::string& diskId,
                                     ReplicationRequest::RequestStatus status,
                                     const std::string& message,
                                     const ServiceConnectionSyb& conn) const {
  return updateWhere(daoSupport::narrowingClause(fileId, fileVersion, diskId),
                     daoSupport::narrowingText(fileId, fileVersion, diskId), status, message, conn);
}

int ReplicationRequestDAOSyb::update(const std::string& fileId,
                                     ReplicationRequest::RequestStatus status,
                                     const std::string& message,
                                     const ServiceConnectionSyb& conn) const {
  // Version 0 and an empty disk id mean no narrowing by those columns, so one call can change
  // several rows and return a count above 1.
  return update(fileId, 0, "", status, message, conn);
}

int ReplicationRequestDAOSyb::updateFromStatus(const std::string& fileId, int fileVersion,
                                               const std::string& diskId,
                                               ReplicationRequest::RequestStatus currentStatus,
                                               ReplicationRequest::RequestStatus status,
                                               const std::string& message,
                                               const ServiceConnectionSyb& conn) const {
  // The expected status is part of the WHERE clause, so the check and the change happen in one
  // statement. If another pass has already moved the row on, nothing matches and the count is 0,
  // which is not an error; callers claiming a row must look at the count, not just for -1.
  return updateWhere(fromStatusClause(fileId, fileVersion, diskId, currentStatus),
                     fromStatusText(fileId, fileVersion, diskId, currentStatus), status, message,
                     conn);
}

std::vector<int> ReplicationRequestDAOSyb::updateFromStatus(
    const std::vector<ReplicationRequest>& rows, ReplicationRequest::RequestStatus currentStatus,
    ReplicationRequest::RequestStatus status, const std::string& message,
    const ServiceConnectionSyb& conn) const {
  std::vector<std::string> statements;
  statements.reserve(rows.size());
  for (const ReplicationRequest& row : rows) {
    // Statements are added in the order of rows, because the results are matched back to the rows
    // by position alone.
    statements.push_back(
        updateSql(fromStatusClause(row.fileId(), row.fileVersion(), row.diskId(), currentStatus),
                  status, message));
  }
  std::vector<int> counts = daoSupport::executeCountedBatch(statements, conn);
  // Relies on the batch giving one count per statement, also after a failure; a shorter vector
  // would be indexed past its end. Each count is logged and normalised just as for a single
  // update.
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReplicationRequest& row = rows[i];
    counts[i] = updateLogged(
        counts[i], fromStatusText(row.fileId(), row.fileVersion(), row.diskId(), currentStatus),
        status);
  }
  return counts;
}

std::string ReplicationRequestDAOSyb::fromStatusClause(
    const std::string& fileId, int fileVersion, const std::string& diskId,
    ReplicationRequest::RequestStatus currentStatus) {
  // For currentStatus Ready this appends " AND status_id = 3" to the clause that picks the row.
  return daoSupport::narrowingClause(fileId, fileVersion, diskId) + " AND " + statusIdField +
         " = " + std::to_string(static_cast<int>(currentStatus));
}

std::string ReplicationRequestDAOSyb::fromStatusText(
    const std::string& fileId, int fileVersion, const std::string& diskId,
    ReplicationRequest::RequestStatus currentStatus) {
  return daoSupport::narrowingText(fileId, fileVersion, diskId) + " from status " +
         ReplicationRequest::statusAsString(currentStatus);
}

int ReplicationRequestDAOSyb::updateWhere(const std::string& where, const std::string& description,
                                          ReplicationRequest::RequestStatus status,
                                          const std::string& message,
                                          const ServiceConnectionSyb& conn) const {
  // The description serves the log only; the where clause alone decides which rows change, so the
  // two must be built from the same values.
  return updateLogged(executeQuery(updateSql(where, status, message), conn), description, status);
}

std::string ReplicationRequestDAOSyb::updateSql(const std::string& where,
                                                ReplicationRequest::RequestStatus status,
                                                const std::string& message) const {
  // The update time comes from the database server's clock, so agents on different hosts write
  // comparable times. For status Pending and no message the result is "UPDATE <table> SET
  // status_id = 1, last_update_time = getdate() WHERE ...".
  std::string sql = "UPDATE " + tableName_ + " SET " + statusIdField + " = " +
                    std::to_string(static_cast<int>(status)) + ", " + lastUpdateTimeField +
                    " = getdate()";
  // An empty message leaves the stored one untouched instead of clearing it, so text from an
  // earlier status survives such an update. A given message is free text and has to be quoted.
  if (!message.empty()) sql += ", " + messageField + " = " + SybUtils::quoteForSQL(message);
  // The clause is appended unchecked and must not be empty, or the statement would be malformed.
  return sql + " WHERE " + where;
}

int ReplicationRequestDAOSyb::updateLogged(int count, const std::string& description,
                                           ReplicationRequest::RequestStatus status) {
  const std::string statusName = ReplicationRequest::statusAsString(status);
  // Any negative count is reduced to -1, while 0 passes through as a statement that ran but
  // matched no row.
  if (count < 0) {
    ZEL_LOG_DEBUG("Could not update replication request %s to status %s", description.c_str(),
                  statusName.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("Successfully updated replication request %s to status %s", description.c_str(),
                statusName.c_str());
  return count;
}

int ReplicationRequestDAOSyb::remove(const std::string& fileId, int fileVersion,
                                     const std::string& diskId,
                                     const ServiceConnectionSyb& conn) const {
  return daoSupport::removeNarrowed(tableName_, "replication request", fileId, fileVersion, diskId,
                                    conn);
}

std::vector<int> ReplicationRequestDAOSyb::remove(const std::vector<ReplicationRequest>& rows,
                                                  const ServiceConnectionSyb& conn) const {
  std::vector<std::string> statements;
  statements.reserve(rows.size());
  for (const ReplicationRequest& row : rows) {
    // Same order as rows, since counts[i] is read below as the result for rows[i].
    statements.push_back(
        daoSupport::removeNarrowedSql(tableName_, row.fileId(), row.fileVersion(), row.diskId()));
  }
  std::vector<int> counts = daoSupport::executeCountedBatch(statements, conn);
  for (size_t i = 0; i < rows.size(); ++i) {
    counts[i] = daoSupport::removeLogged(counts[i], "replication request", rows[i].fileId(),
                                         rows[i].fileVersion(), rows[i].diskId());
  }
  return counts;
}

int ReplicationRequestDAOSyb::find(ReplicationRequest::RequestStatus status,
                                   std::vector<ReplicationRequest>& out,
                                   const ServiceConnectionSyb& conn) const {
  return select_(conn, out, statusIdField + " = " + std::to_string(static_cast<int>(status)));
}

int ReplicationRequestDAOSyb::find(const std::string& fileId, std::vector<ReplicationRequest>& out,
                                   const ServiceConnectionSyb& conn) const {
  return select_(conn, out, fileIdField + " = " + SybUtils::quoteForSQL(fileId));
}

int ReplicationRequestDAOSyb::loadAll(std::vector<ReplicationRequest>& out,
                                      const ServiceConnectionSyb& conn) const {
  // An empty clause makes select_ drop the WHERE, which returns the whole table.
  return select_(conn, out, "");
}

int ReplicationRequestDAOSyb::executeQuery(std::string sql,
                                           const ServiceConnectionSyb& conn) const {
  return daoSupport::executeCounted(sql, conn);
}

// The order here is a contract with convertResultSetToReplicationRequest, which reads the columns
// by position from 1 to 9. A column added or moved here has to be added or moved there too.
std::string ReplicationRequestDAOSyb::allFields() {
  return fileIdField + ", " + fileVersionField + ", " + diskIdField + ", " + submitterIdField +
         ", " + submissionTimeField + ", " + priorityField + ", " + statusIdField + ", " +
         lastUpdateTimeField + ", " + messageField;
}

// Rows are appended to out without clearing it, so the returned count covers this call's rows and
// may be smaller than out.size(). On -1 nothing has been added.
int ReplicationRequestDAOSyb::select_(const ServiceConnectionSyb& conn,
                                      std::vector<ReplicationRequest>& out,
                                      const std::string& whereClause) const {
  std::string sql = "SELECT " + allFields() + " FROM " + tableName_;
  if (!whereClause.empty()) sql += " WHERE " + whereClause;
  // Oldest submissions come first, so a caller working through the list in order serves requests
  // by age; priority plays no part in the order.
  sql += " ORDER BY " + submissionTimeField;
  ZEL_LOG_DEBUG("%s", sql.c_str());
  SybaseResultSet rs = conn.execute(sql);
  if (rs.commandSucceeded() == 0) {
    ZEL_LOG_ERROR("Error executing SQL command %s", sql.c_str());
    return -1;
  }
  if (!rs.hasResultSet()) return 0;
  int count = 0;
  while (rs.next()) {
    // The empty file id is a placeholder for the constructor, replaced by column 1 in the
    // conversion.
    ReplicationRequest request("");
    convertResultSetToReplicationRequest(rs, request);
    out.push_back(request);
    ++count;
  }
  return count;
}

int ReplicationRequestDAOSyb::convertResultSetToReplicationRequest(SybaseResultSet& rs,
                                                                   ReplicationRequest& request) {
  request.fileId(rs.getStringValue(1));
  request.fileVersion(static_cast<int>(rs.getLongValue(2)));
  request.diskId(rs.getStringValue(3));
  request.submitterId(rs.getStringValue(4));
  // One temporary for both times: a NULL leaves it as the previous read left it.
  timeval time{0, 0};
  rs.getDateAsTimevalValue(5, time);
  request.submissionTime(time);
  request.priority(static_cast<int>(rs.getLongValue(6)));
  // The cast to int selects the overload that checks the range, so an unknown number in the table
  // becomes Error and not an invalid enumerator.
  request.statusId(static_cast<int>(rs.getLongValue(7)));
  rs.getDateAsTimevalValue(8, time);
  request.lastUpdateTime(time);
  request.message(rs.getStringValue(9));
  return 0;
}
