// The replication agents' one door to the database: each operation makes its own
// service connection, borrows a pooled connection, runs one access operation (two, in
// one transaction, for setReplicationSuccessful), gives the connection back and
// returns the access operation's result. One instance serves all threads of an agent:
// its fields are only read after construction.
//
// Instantiated as ReplicationAgentService<KestFileDAOSyb, ReplicationRequestDAOSyb,
// ServiceConnectionSyb>.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KestFile.h"
#include "ReplicationRequest.h"
#include "ZelLog.h"

template <class KestFileDAO, class ReplicationRequestDAO, class ServiceConnection>
class ReplicationAgentService {
 public:
  ReplicationAgentService(const std::string& dbServer, const std::string& dbUser,
                          const std::string& dbPasswd, const std::string& kestFileTableName,
                          const std::string& rrTableName)
      : dbServer_(dbServer),
        dbUser_(dbUser),
        dbPasswd_(dbPasswd),
        kestFileDAO_(kestFileTableName),
        rrDAO_(rrTableName) {}

  int insertReplicationRequest(const ReplicationRequest& request) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "insertReplicationRequest")) return -1;
    const int result = rrDAO_.insert(request, conn);
    conn.release();
    return result;
  }

  int updateReplicationRequest(const std::string& fileId, int fileVersion,
                               const std::string& diskId, ReplicationRequest::RequestStatus status,
                               const std::string& message) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "updateReplicationRequest")) return -1;
    const int result = rrDAO_.update(fileId, fileVersion, diskId, status, message, conn);
    conn.release();
    return result;
  }

  // Every queue row of the file.
  int updateReplicationRequest(const std::string& fileId, ReplicationRequest::RequestStatus status,
                               const std::string& message) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "updateReplicationRequest")) return -1;
    const int result = rrDAO_.update(fileId, status, message, conn);
    conn.release();
    return result;
  }

  // As updateReplicationRequest, for the matching rows still in currentStatus: lets a
  // task claim the rows it has just read without taking those another pass changed.
  int updateReplicationRequestFromStatus(const std::string& fileId, int fileVersion,
                                         const std::string& diskId,
                                         ReplicationRequest::RequestStatus currentStatus,
                                         ReplicationRequest::RequestStatus status,
                                         const std::string& message) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "updateReplicationRequestFromStatus")) return -1;
    const int result =
        rrDAO_.updateFromStatus(fileId, fileVersion, diskId, currentStatus, status, message, conn);
    conn.release();
    return result;
  }

  // updateReplicationRequestFromStatus for each of rows (their file id, version and
  // disk id), sent as one batch inside one transaction; counts gets each update's
  // result. The transaction is committed when keep(counts) holds, else rolled back:
  // 0 when committed, -1 when not (counts then shows why).
  int updateReplicationRequestsFromStatus(
      const std::vector<ReplicationRequest>& rows, ReplicationRequest::RequestStatus currentStatus,
      ReplicationRequest::RequestStatus status, const std::string& message,
      std::vector<int>& counts, const std::function<bool(const std::vector<int>&)>& keep) const {
    return batchInTransaction(
        "updateReplicationRequestsFromStatus", rows.size(), counts,
        [&](const ServiceConnection& conn) {
          return rrDAO_.updateFromStatus(rows, currentStatus, status, message, conn);
        },
        keep);
  }

  // removeReplicationRequest for each of rows, sent as one batch inside one
  // transaction; counts gets each removal's result, all -1 when the transaction could
  // not be committed. 0, or -1.
  int removeReplicationRequests(const std::vector<ReplicationRequest>& rows,
                                std::vector<int>& counts) const {
    const int result = batchInTransaction(
        "removeReplicationRequests", rows.size(), counts,
        [&](const ServiceConnection& conn) { return rrDAO_.remove(rows, conn); },
        [](const std::vector<int>&) { return true; });
    if (result != 0) counts.assign(rows.size(), -1);
    return result;
  }

  // Marks the queue row Replicated and records the copy on destDiskId, both or
  // neither: 0, or -1.
  int setReplicationSuccessful(const std::string& fileId, int fileVersion,
                               const std::string& srcDiskId, const std::string& destDiskId) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "setReplicationSuccessful")) return -1;
    if (conn.beginTransaction() != 0) {
      ZEL_LOG_ERROR(
          "ReplicationAgentService::setReplicationSuccessful. Could not begin a transaction");
      conn.release();
      return -1;
    }
    const int u =
        rrDAO_.update(fileId, fileVersion, srcDiskId, ReplicationRequest::Replicated, "", conn);
    const int i = kestFileDAO_.insert(srcDiskId, fileId, fileVersion, destDiskId, conn);
    int result = -1;
    if (u == 1 && i == 1) {
      if (conn.commitTransaction() == 0) {
        result = 0;
      } else {
        ZEL_LOG_ERROR(
            "ReplicationAgentService::setReplicationSuccessful. Could not commit the transaction");
        conn.rollbackTransaction();
      }
    } else {
      conn.rollbackTransaction();
      ZEL_LOG_ERROR(
          "ReplicationAgentService::setReplicationSuccessful. Error updating replication request "
          "to successful. Replication Request Queue Update: %d. KEST Files Insert: %d",
          u, i);
    }
    conn.release();
    return result;
  }

  int removeReplicationRequest(const std::string& fileId, int fileVersion,
                               const std::string& diskId) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "removeReplicationRequest")) return -1;
    const int result = rrDAO_.remove(fileId, fileVersion, diskId, conn);
    conn.release();
    return result;
  }

  int findReplicationRequest(ReplicationRequest::RequestStatus status,
                             std::vector<ReplicationRequest>& out) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "findReplicationRequest")) return -1;
    const int result = rrDAO_.find(status, out, conn);
    conn.release();
    return result;
  }

  int findReplicationRequest(const std::string& fileId,
                             std::vector<ReplicationRequest>& out) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "findReplicationRequest")) return -1;
    const int result = rrDAO_.find(fileId, out, conn);
    conn.release();
    return result;
  }

  int loadAllReplicationRequest(std::vector<ReplicationRequest>& out) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "loadAllReplicationRequest")) return -1;
    const int result = rrDAO_.loadAll(out, conn);
    conn.release();
    return result;
  }

  int insertKestFile(const KestFile& file) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "insertKestFile")) return -1;
    const int result = kestFileDAO_.insert(file, conn);
    conn.release();
    return result;
  }

  int removeKestFile(const std::string& fileId, int fileVersion, const std::string& diskId) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "removeKestFile")) return -1;
    const int result = kestFileDAO_.remove(fileId, fileVersion, diskId, conn);
    conn.release();
    return result;
  }

  int findKestFile(const std::string& fileId, int fileVersion, const std::string& diskId,
                   std::vector<KestFile>& out) const {
    ServiceConnection conn = connection();
    if (!acquired(conn, "findKestFile")) return -1;
    const int result = kestFileDAO_.find(fileId, fileVersion, diskId, out, conn);
    conn.release();
    return result;
  }

 private:
  // Runs batch (statements on the connection giving one result each, n of them) inside
  // one transaction, committed when keep(counts) holds and else rolled back: 0 when
  // committed, -1 when not.
  template <class Batch>
  int batchInTransaction(const char* operation, size_t n, std::vector<int>& counts, Batch batch,
                         const std::function<bool(const std::vector<int>&)>& keep) const {
    counts.assign(n, -1);
    ServiceConnection conn = connection();
    if (!acquired(conn, operation)) return -1;
    if (conn.beginTransaction() != 0) {
      ZEL_LOG_ERROR("ReplicationAgentService::%s. Could not begin a transaction", operation);
      conn.release();
      return -1;
    }
    counts = batch(conn);
    int result = -1;
    if (!keep(counts)) {
      conn.rollbackTransaction();
    } else if (!inTransaction(conn)) {
      ZEL_LOG_ERROR("ReplicationAgentService::%s. The transaction was lost on the server",
                    operation);
      counts.assign(n, -1);
      conn.rollbackTransaction();
    } else if (conn.commitTransaction() == 0) {
      result = 0;
    } else {
      ZEL_LOG_ERROR("ReplicationAgentService::%s. Could not commit the transaction", operation);
      conn.rollbackTransaction();
    }
    conn.release();
    return result;
  }

  // A deadlock victim loses its transaction and the rest of its batch on the server;
  // a commit then finds nothing to commit and does not fail.
  static bool inTransaction(const ServiceConnection& conn) {
    auto rs = conn.execute("select @@trancount");
    return rs.commandSucceeded() == 1 && rs.hasResultSet() && rs.next() && rs.getLongValue(1) > 0;
  }

  // The pool connects by server, login and password; the database name is unused.
  ServiceConnection connection() const {
    return ServiceConnection(dbServer_, dbUser_, dbPasswd_, "NONE");
  }

  static bool acquired(ServiceConnection& conn, const char* operation) {
    if (conn.acquire() == 0) return true;
    ZEL_LOG_ERROR("ReplicationAgentService::%s.                Could not acquire connection",
                  operation);
    return false;
  }

  const std::string dbServer_;
  const std::string dbUser_;
  const std::string dbPasswd_;  // never logged
  KestFileDAO kestFileDAO_;
  ReplicationRequestDAO rrDAO_;
};
