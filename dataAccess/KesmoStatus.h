#pragma once

#include <string>

#include "kesmo.h"

// The outcome of one archive-server call, copied out of the client library's record
// so that callers can keep and pass it around.
class KesmoStatus {
 public:
  KesmoStatus();
  explicit KesmoStatus(kesmoSTATUS& s);

  int status() const { return status_; }
  const std::string& statusString() const { return statusString_; }
  const std::string& date() const { return date_; }
  const std::string& host() const { return host_; }
  const std::string& message() const { return message_; }
  const std::string& state() const { return state_; }
  const std::string& subState() const { return subState_; }
  const std::string& version() const { return version_; }
  const std::string& outFile() const { return outFile_; }
  void outFile(const std::string& outFile) { outFile_ = outFile; }
  // Turns a successful call into a failure found after it (a failed decompression).
  void markFailed(int status, const std::string& message);

  // "status=N; statusString=...; host=...; message=...; state=...; subState=...; version=..."
  std::string asString() const;

 private:
  int status_;
  std::string statusString_;
  std::string date_;
  std::string host_;
  std::string message_;
  std::string state_;
  std::string subState_;
  std::string version_;
  std::string outFile_;
};
