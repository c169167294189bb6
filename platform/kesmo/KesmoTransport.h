#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KesmoServerRegistry.h"

// One request to one archive server.
struct KesmoRequest {
  int cmd = 0;
  std::string clientId;
  std::vector<std::pair<std::string, std::string>> params;
  std::string uploadPath;  // sent as the body when not empty
  std::string uploadName;  // the name the server is told for it
  std::string mimeType;
  std::string bodyFile;  // when not empty, the answer's body is written to this file
};

struct KesmoAnswer {
  enum Outcome { ANSWERED, UNREACHABLE, TIMEOUT, BROKEN, UPLOAD_FAILED, BODY_FAILED };
  Outcome outcome = BROKEN;
  std::string detail;                          // why, when not ANSWERED
  std::map<std::string, std::string> headers;  // X-Kesmo-* headers, lower-case names, decoded
};

// Sends the request (time-out in seconds, 0 or less: none) and waits for the answer.
KesmoAnswer kesmoExchange(const KesmoServer& server, float timeout, const KesmoRequest& request);
