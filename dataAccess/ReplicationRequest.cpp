/*
 * Turns a queue row's fields into other forms: a checked status from a stored number, status
 * names, a key and a log line.
 */
#include "ReplicationRequest.h"

#include <sstream>

ReplicationRequest::ReplicationRequest(const std::string& fileId) : fileId_(fileId) {}

void ReplicationRequest::statusId(int value) {
  // The range test relies on Scheduled to Reported being contiguous: 6 becomes Reported, while 7
  // and -1 both become Error.
  statusId_ = value >= Scheduled && value <= Reported ? static_cast<RequestStatus>(value) : Error;
}

std::string ReplicationRequest::statusAsString(RequestStatus status) {
  switch (status) {
    case Scheduled:
      return "Scheduled";
    case Pending:
      return "Pending";
    case Requested:
      return "Requested";
    case Ready:
      return "Ready";
    case Replicating:
      return "Replicating";
    case Replicated:
      return "Replicated";
    case Reported:
      return "Reported";
    case Error:
      return "Error";
  }
  return "UNKNOWN";
}

std::string ReplicationRequest::genKey(const std::string& sep) const {
  std::string key;
  // With sep "/", disk "d1", file "F" and version 2 the key is "d1/F/2"; without disk and version
  // it is "F".
  if (!diskId_.empty()) key = diskId_ + sep;
  key += fileId_;
  if (fileVersion_ > 0) key += sep + std::to_string(fileVersion_);
  return key;
}

std::string ReplicationRequest::toString() const {
  std::ostringstream out;
  // The default of 6 digits would round present-day epoch seconds; 15 keeps all ten and five
  // decimals.
  out.precision(15);
  out << "file_id = \"" << fileId_ << "\"; "
      << "file_version = \"" << fileVersion_ << "\"; "
      << "disk_id = \"" << diskId_ << "\"; "
      << "submitter_id = \"" << submitterId_ << "\"; "
      << "submission_time = " << submissionTimeAsDouble() << " "
      << "priority = \"" << priority_ << "\"; "
      << "status_id = \"" << static_cast<int>(statusId_) << "\"; "
      << "last_update_time = " << lastUpdateTimeAsDouble() << " "
      << "message = \"" << message_ << "\"; ";
  return out.str();
}
