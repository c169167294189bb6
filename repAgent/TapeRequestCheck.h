#pragma once

#include <string>

#include "ReplicationRequest.h"

class RepAgent;
class RepReqMsg;

// The tape tasks name a request's file for the tape system by its global key (file
// id, "##", version) and build paths under the tape system's base directory from it.
// The status and delivery tasks split the key again at "##", so a file id that holds
// the separator, or that cannot be a file name, must be refused before either happens.
class TapeRequestCheck {
 public:
  static std::string globalKey(const ReplicationRequest& request);

  // Empty when the id can be part of a global key and a file name; else why not.
  static std::string idProblem(const std::string& id);

  // Logs text at ERROR under where (the task and function), sets the request's rows
  // that are still in the status msg carries to Error with text, and releases msg:
  // the request leaves the chain for good.
  static void refuse(RepAgent& agent, RepReqMsg& msg, const char* where, const std::string& text);

  // The refusal text for an id whose idProblem is problem.
  static std::string refusalText(const ReplicationRequest& request, const std::string& what,
                                 const std::string& problem);
};
