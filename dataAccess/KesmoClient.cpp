/*
 * Wraps the archive server's C client library and turns the status record of each call into a
 * KesmoStatus that owns its texts. The library fills a local record, takeStatus copies and then
 * frees it, and the copy goes back to the caller. A retrieval first builds a parameter list, and
 * afterwards lets a registered listener process the stored file and choose its final name. The
 * server list has to be registered under a client id before calls use that id.
 */
#include "KesmoClient.h"

#include <cstdio>
#include <cstring>

#include "ZelLog.h"

namespace {

// A request the library cannot carry is answered here instead of being sent cut.
KesmoStatus parameterFailure(const std::string& name) {
  // Zeroed first because the KesmoStatus constructor reads all the text fields; those not set here
  // come out empty.
  kesmoSTATUS record;
  std::memset(&record, 0, sizeof(record));
  record.errorCode = kesmoSTAT_ERR_ARGS;
  std::snprintf(record.status, sizeof(record.status), "FAILURE");
  std::snprintf(record.message, sizeof(record.message), "%s: parameter %s does not fit a request",
                kesmoLOG_ARGS, name.c_str());
  return KesmoStatus(record);
}

// Reply texts are only filled by some library calls; release them in any case.
KesmoStatus takeStatus(kesmoSTATUS& record) {
  // Copied before the free, so the result does not depend on what kesmoFreeStatus leaves in the
  // record.
  KesmoStatus result(record);
  kesmoFreeStatus(&record);
  return result;
}

}  // namespace

KesmoClient::KesmoClient() : listener_(nullptr) {}

void KesmoClient::setServerList(const std::string& clientId, const std::string& srvList) {
  kesmoParseSrvListId(clientId.c_str(), srvList.c_str());
}

// Only the pointer is kept, so the listener must live as long as retrievals may run. A null
// pointer switches the hook off.
void KesmoClient::addListener(KesmoClientListener* listener) { listener_ = listener; }

KesmoStatus KesmoClient::retrieve(const std::string& clientId, const std::string& fileId,
                                  int fileVersion, const std::string& diskId, int timeoutSecs,
                                  const std::string& outdir) {
  const std::string versionText = std::to_string(fileVersion);
  char outputName[1024];
  // Made an empty string up front, so that the debug line and the test before the hook read valid
  // text even if the library writes no name.
  outputName[0] = '\0';
  kesmoParList list;
  kesmoResetParArray(&list);
  if (kesmoAddParAndVal(&list, "file_id", fileId.c_str()) != 0) return parameterFailure("file_id");
  // A version of 0 or less is left out of the request, as is an empty disk id below; version 3
  // travels as the text "3".
  if (fileVersion > 0 && kesmoAddParAndVal(&list, "file_version", versionText.c_str()) != 0) {
    return parameterFailure("file_version");
  }
  if (!diskId.empty() && kesmoAddParAndVal(&list, "disk_id", diskId.c_str()) != 0)
    return parameterFailure("disk_id");

  std::printf("Requesting file from KEST node. Disk ID: %s/File ID: %s/File Version: %d",
              diskId.c_str(), fileId.c_str(), fileVersion);
  std::fflush(stdout);
  ZEL_LOG_DEBUG("Requesting file from KEST node. Disk ID: %s/File ID: %s/File Version: %d",
                diskId.c_str(), fileId.c_str(), fileVersion);

  kesmoSTATUS record;
  // The return code is only logged. What the caller sees comes from the record.
  const int rc = kesmoGenRetrieve2File(clientId.c_str(), -1, static_cast<float>(timeoutSecs),
                                       kesmoCMD_RETRIEVE, &list, outdir.c_str(), outputName,
                                       sizeof(outputName), &record);
  ZEL_LOG_DEBUG("kesmoGenRetrieve2File returned %d; outfile = %s", rc, outputName);
  KesmoStatus result = takeStatus(record);

  // The hook depends on a reported file name, not on the status. Without a listener the library's
  // name is passed on unchanged.
  if (listener_ != nullptr && outputName[0] != '\0') {
    std::string finalFilename;
    const int hook = listener_->afterRetrieve(outputName, finalFilename);
    result.outFile(finalFilename);
    // A failed hook only overrides a success; a call that had already failed keeps the error code
    // and message from its record.
    if (hook != 0 && result.status() == kesmoSTAT_SUCCESS) {
      // A file that did not decompress is not the file the caller asked for.
      result.markFailed(kesmoSTAT_ERR_LOCAL_IO, std::string(kesmoLOG_LOCAL_IO) +
                                                    ": post-processing of " + outputName +
                                                    " failed with status " + std::to_string(hook));
    }
  } else {
    result.outFile(outputName);
  }
  ZEL_LOG_DEBUG("Leaving KesmoClient::retrieve()");
  return result;
}

KesmoStatus KesmoClient::retrieve(const std::string& clientId, const std::string& fileId,
                                  const std::string& outdir) {
  // Version 0 and an empty disk id keep both parameters out of the request, so file_id is the only
  // one sent.
  return retrieve(clientId, fileId, 0, std::string(), 0, outdir);
}

KesmoStatus KesmoClient::restore(const std::string& clientId, const std::string& sourceFile,
                                 const std::string& fileId, int fileVersion, int timeoutSecs) {
  ZEL_LOG_DEBUG("Restoring file with reference File ID: %s and Version: %d", fileId.c_str(),
                fileVersion);
  kesmoSTATUS record;
  kesmoRestore(clientId.c_str(), -1, static_cast<float>(timeoutSecs), sourceFile.c_str(),
               fileId.c_str(), fileVersion, &record);
  // Logged before takeStatus, since these fields are read straight from the record that takeStatus
  // releases.
  ZEL_LOG_DEBUG("kesmoRestore returned status: %s. Status code: %d. Message: %s. Host ID: %s",
                record.status, record.errorCode, record.message, record.hostId);
  KesmoStatus result = takeStatus(record);
  ZEL_LOG_DEBUG("Leaving KesmoClient::restore()");
  return result;
}

KesmoStatus KesmoClient::getStatus(const std::string& clientId) {
  kesmoSTATUS record;
  const int rc = kesmoStatus(clientId.c_str(), -1, 0, &record);
  ZEL_LOG_DEBUG("kesmoStatus returned %d", rc);
  return takeStatus(record);
}
