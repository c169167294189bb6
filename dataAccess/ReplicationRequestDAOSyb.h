// Access to the replication queue table over an acquired service connection. The
// table name comes from the configuration and is used verbatim (db..table allowed).
#pragma once

#include <string>
#include <vector>

#include "ReplicationRequest.h"

class ServiceConnectionSyb;
class SybaseResultSet;

class ReplicationRequestDAOSyb {
 public:
  static const std::string fileIdField;
  static const std::string fileVersionField;
  static const std::string diskIdField;
  static const std::string submitterIdField;
  static const std::string submissionTimeField;
  static const std::string priorityField;
  static const std::string statusIdField;
  static const std::string lastUpdateTimeField;
  static const std::string messageField;
  static const std::string statusStringField;

  explicit ReplicationRequestDAOSyb(const std::string& tableName);

  // Row counts, or -1.
  int insert(const ReplicationRequest& request, const ServiceConnectionSyb& conn) const;
  int update(const std::string& fileId, int fileVersion, const std::string& diskId,
             ReplicationRequest::RequestStatus status, const std::string& message,
             const ServiceConnectionSyb& conn) const;
  int update(const std::string& fileId, ReplicationRequest::RequestStatus status,
             const std::string& message, const ServiceConnectionSyb& conn) const;
  // As update, for the matching rows that are still in currentStatus only: a claim
  // that a concurrent writer (or a duplicate row already claimed) cannot repeat.
  int updateFromStatus(const std::string& fileId, int fileVersion, const std::string& diskId,
                       ReplicationRequest::RequestStatus currentStatus,
                       ReplicationRequest::RequestStatus status, const std::string& message,
                       const ServiceConnectionSyb& conn) const;
  // updateFromStatus for the file id, version and disk id of each of rows, the
  // statements sent as one batch: what updateFromStatus would have returned for each.
  std::vector<int> updateFromStatus(const std::vector<ReplicationRequest>& rows,
                                    ReplicationRequest::RequestStatus currentStatus,
                                    ReplicationRequest::RequestStatus status,
                                    const std::string& message,
                                    const ServiceConnectionSyb& conn) const;
  int remove(const std::string& fileId, int fileVersion, const std::string& diskId,
             const ServiceConnectionSyb& conn) const;
  // remove for each of rows, the statements sent as one batch: what remove would have
  // returned for each.
  std::vector<int> remove(const std::vector<ReplicationRequest>& rows,
                          const ServiceConnectionSyb& conn) const;

  // Append to out in order of submission time; the number appended, or -1.
  int find(ReplicationRequest::RequestStatus status, std::vector<ReplicationRequest>& out,
           const ServiceConnectionSyb& conn) const;
  int find(const std::string& fileId, std::vector<ReplicationRequest>& out,
           const ServiceConnectionSyb& conn) const;
  int loadAll(std::vector<ReplicationRequest>& out, const ServiceConnectionSyb& conn) const;

  const std::string& tableName() const { return tableName_; }

 private:
  int executeQuery(std::string sql, const ServiceConnectionSyb& conn) const;
  int updateWhere(const std::string& where, const std::string& description,
                  ReplicationRequest::RequestStatus status, const std::string& message,
                  const ServiceConnectionSyb& conn) const;
  std::string updateSql(const std::string& where, ReplicationRequest::RequestStatus status,
                        const std::string& message) const;
  static int updateLogged(int count, const std::string& description,
                          ReplicationRequest::RequestStatus status);
  static std::string fromStatusClause(const std::string& fileId, int fileVersion,
                                      const std::string& diskId,
                                      ReplicationRequest::RequestStatus currentStatus);
  static std::string fromStatusText(const std::string& fileId, int fileVersion,
                                    const std::string& diskId,
                                    ReplicationRequest::RequestStatus currentStatus);
  int select_(const ServiceConnectionSyb& conn, std::vector<ReplicationRequest>& out,
              const std::string& whereClause) const;
  static std::string allFields();
  static int convertResultSetToReplicationRequest(SybaseResultSet& rs, ReplicationRequest& request);

  std::string tableName_;
};
