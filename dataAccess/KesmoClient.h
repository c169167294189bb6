#pragma once

#include <string>

#include "KesmoClientListener.h"
#include "KesmoStatus.h"

// The replication agents' road to the archive server. Servers are not named in the
// calls: a list is registered once under a client id, and every call passes that
// id so that the client library picks a server from it.
class KesmoClient {
 public:
  KesmoClient();

  void setServerList(const std::string& clientId, const std::string& srvList);
  // Not owned; replaces an earlier listener.
  void addListener(KesmoClientListener* listener);

  // Fetches a file into outdir (an existing directory, or "dir/name"). On success
  // outFile() names the stored file, after the listener has run on it; a listener
  // that fails makes the call a failure.
  KesmoStatus retrieve(const std::string& clientId, const std::string& fileId, int fileVersion,
                       const std::string& diskId, int timeoutSecs, const std::string& outdir);
  KesmoStatus retrieve(const std::string& clientId, const std::string& fileId,
                       const std::string& outdir);
  KesmoStatus restore(const std::string& clientId, const std::string& sourceFile,
                      const std::string& fileId, int fileVersion, int timeoutSecs);
  KesmoStatus getStatus(const std::string& clientId);

 private:
  KesmoClientListener* listener_;
};
