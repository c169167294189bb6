#pragma once

#include <sybdb.h>

#include <mutex>
#include <string>

#include "FileRecorder.h"

// Keeps the archive file tables of the database (kest..kest_files, kest_disks and
// kest_hosts) in step with the copies the server stores, over one DB-Library
// connection.
class KestDbRecorder : public FileRecorder {
 public:
  KestDbRecorder(const std::string& hostId, const std::string& domain);
  ~KestDbRecorder() override;
  KestDbRecorder(const KestDbRecorder&) = delete;
  KestDbRecorder& operator=(const KestDbRecorder&) = delete;

  // Logs in to server (a freetds.conf name). False with a reason.
  bool connect(const std::string& server, const std::string& user, const std::string& password,
               std::string& reason);
  bool recorded(const StoredFile& file, std::string& reason) override;

  // A text as an SQL string literal.
  static std::string quote(const std::string& text);

 private:
  bool run(const std::string& sql, std::string& reason);

  std::string hostId_;
  std::string domain_;
  DBPROCESS* dbproc_ = nullptr;
  std::mutex mutex_;  // one statement at a time on the connection
};
