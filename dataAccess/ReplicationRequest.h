// One row of the replication queue table: which archive file is to be replicated,
// who asked, and how far its processing has come.
#pragma once

#include <sys/time.h>

#include <string>

class ReplicationRequest {
 public:
  // Stored in status_id as the integer value.
  enum RequestStatus {
    Scheduled = 0,
    Pending = 1,
    Requested = 2,
    Ready = 3,
    Replicating = 4,
    Replicated = 5,
    Reported = 6,
    Error = -1
  };

  explicit ReplicationRequest(const std::string& fileId);

  const std::string& fileId() const { return fileId_; }
  void fileId(const std::string& v) { fileId_ = v; }
  int fileVersion() const { return fileVersion_; }
  void fileVersion(int v) { fileVersion_ = v; }
  const std::string& diskId() const { return diskId_; }
  void diskId(const std::string& v) { diskId_ = v; }
  const std::string& submitterId() const { return submitterId_; }
  void submitterId(const std::string& v) { submitterId_ = v; }
  const timeval& submissionTime() const { return submissionTime_; }
  void submissionTime(const timeval& v) { submissionTime_ = v; }
  double submissionTimeAsDouble() const { return asDouble(submissionTime_); }
  int priority() const { return priority_; }
  void priority(int v) { priority_ = v; }
  RequestStatus statusId() const { return statusId_; }
  void statusId(RequestStatus v) { statusId_ = v; }
  // A number read from the table: 0 to 6 name their status, anything else is Error.
  void statusId(int value);
  const std::string& statusString() const { return statusString_; }
  void statusString(const std::string& v) { statusString_ = v; }
  const timeval& lastUpdateTime() const { return lastUpdateTime_; }
  void lastUpdateTime(const timeval& v) { lastUpdateTime_ = v; }
  double lastUpdateTimeAsDouble() const { return asDouble(lastUpdateTime_); }
  const std::string& message() const { return message_; }
  void message(const std::string& v) { message_ = v; }

  static std::string statusAsString(RequestStatus status);
  // [disk sep] file [sep version]: the disk when set, the version when above 0.
  std::string genKey(const std::string& sep) const;
  std::string toString() const;

 private:
  static double asDouble(const timeval& t) { return t.tv_sec + t.tv_usec / 1000000.0; }

  std::string fileId_;
  int fileVersion_ = 0;
  std::string diskId_;
  std::string submitterId_;
  timeval submissionTime_{0, 0};
  int priority_ = 0;
  RequestStatus statusId_ = Scheduled;
  std::string statusString_;
  timeval lastUpdateTime_{0, 0};
  std::string message_;
};
