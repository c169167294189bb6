/*
 * Resolves the address to a list of servers and tries them in list order until an outcome settles
 * the call. The loop goes on only past an unreachable server, or past an unavailable file when
 * moveOnWhenUnavailable is set; a time-out, a broken exchange or a local file error ends it. The
 * result is read back from the record, so the record is filled before each return.
 */
#include "KesmoCall.h"

#include "KesmoStatusRecord.h"

int KesmoCall::run(kesmoSTATUS* status) {
  // Pointers left in replyData are overwritten here without being freed, so the caller must
  // release them before reusing a record.
  KesmoStatusRecord::clear(status);
  std::vector<KesmoServer> servers;
  std::string reason;
  if (!KesmoServerRegistry::resolve(host, port, servers, reason)) {
    KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_NO_SERVER, kesmoLOG_NO_SERVER, reason);
    return status->errorCode;
  }
  bool unavailableSeen = false;
  std::string unreachable;
  for (const KesmoServer& server : servers) {
    if (prepare && !prepare(request)) {
      KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_LOCAL_IO, kesmoLOG_LOCAL_IO,
                                      "cannot prepare the local files of the request");
      return status->errorCode;
    }
    const KesmoAnswer answer = kesmoExchange(server, timeout, request);
    switch (answer.outcome) {
      case KesmoAnswer::UNREACHABLE:
        unreachable += (unreachable.empty() ? "" : "; ") + answer.detail;
        continue;
      case KesmoAnswer::TIMEOUT:
        KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_TIMEOUT, kesmoLOG_TIMEOUT,
                                        answer.detail);
        return status->errorCode;
      case KesmoAnswer::BROKEN:
        KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_COMM, kesmoLOG_COMM, answer.detail);
        return status->errorCode;
      case KesmoAnswer::UPLOAD_FAILED:
      case KesmoAnswer::BODY_FAILED:
        KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_LOCAL_IO, kesmoLOG_LOCAL_IO,
                                        answer.detail);
        return status->errorCode;
      case KesmoAnswer::ANSWERED:
        break;
    }
    // An earlier server's unavailable answer may have left allocated reply lines; they must be
    // freed before clear nulls the pointers.
    kesmoFreeStatus(status);
    KesmoStatusRecord::clear(status);
    KesmoStatusRecord::fromAnswer(status, answer.headers, withReplies);
    if (status->errorCode == kesmoSTAT_ERR_UNAVAIL_FILE && moveOnWhenUnavailable) {
      unavailableSeen = true;
      continue;  // the record keeps this answer in case no other server holds the file
    }
    if (status->errorCode == kesmoSTAT_SUCCESS && accept && !accept(answer, status))
      return status->errorCode;
    return status->errorCode;
  }
  // If A is unreachable and B lacks the file, B's answer is returned; if both are unreachable, the
  // result is kesmoSTAT_ERR_NO_SERVER with the two details joined.
  if (!unavailableSeen) {
    KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_NO_SERVER, kesmoLOG_NO_SERVER,
                                    "no archive server reachable: " + unreachable);
  }
  return status->errorCode;
}
