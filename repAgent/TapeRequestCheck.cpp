/*
 * Decides whether an id can stand in a global key and takes a request that fails out of the chain.
 * A caller tests the id with idProblem(), words the reason with refusalText() and hands message
 * and text to refuse().
 */
#include "TapeRequestCheck.h"

#include "Morwick.h"
#include "RepAgent.h"
#include "RepReqMsg.h"
#include "ZelLog.h"

// File id F1 with version 3 gives F1##3.
std::string TapeRequestCheck::globalKey(const ReplicationRequest& request) {
  return request.fileId() + Morwick::GLOB_KEY_DELIM + std::to_string(request.fileVersion());
}

std::string TapeRequestCheck::idProblem(const std::string& id) {
  const std::string problem = RepAgent::pathIdProblem(id);
  if (!problem.empty()) return problem;
  // An id A##B with version 2 would give A##B##2, three parts where the readers of the key accept
  // two.
  if (id.find(Morwick::GLOB_KEY_DELIM) != std::string::npos)
    return "contains \"" + Morwick::GLOB_KEY_DELIM + "\"";
  return std::string();
}

std::string TapeRequestCheck::refusalText(const ReplicationRequest& request,
                                          const std::string& what, const std::string& problem) {
  return "Refusing Replication Request: " + request.genKey("/") + ": its " + what + " " + problem +
         " and cannot name a file of the tape system";
}

void TapeRequestCheck::refuse(RepAgent& agent, RepReqMsg& msg, const char* where,
                              const std::string& text) {
  ReplicationRequest& request = msg.repReq();
  ZEL_LOG_ERROR("%s: %s", where, text.c_str());
  // Only the rows in the state the request arrived in: without a version the update
  // would reach every row of the file, other versions' requests included.
  const ReplicationRequest::RequestStatus arrivedAs = request.statusId();
  // arrivedAs has to be taken before this: afterwards the message says Error, and the update would
  // look for rows in that state.
  request.statusId(ReplicationRequest::Error);
  // A result below 1 is only logged: the message is released either way, so the caller must not
  // use it after this call.
  if (agent.dbCon().updateReplicationRequestFromStatus(request.fileId(), request.fileVersion(),
                                                       request.diskId(), arrivedAs,
                                                       ReplicationRequest::Error, text) < 1) {
    ZEL_LOG_ERROR("%s: Error setting replication request to failed", where);
  }
  msg.release();
}
