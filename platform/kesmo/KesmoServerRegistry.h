#pragma once

#include <string>
#include <vector>

struct KesmoServer {
  std::string host;
  int port = 0;

  std::string text() const { return host + ":" + std::to_string(port); }
};

// The server lists registered in this process, by client id ("" for the default
// list). Process-wide by design: a list registered once serves every later call.
namespace KesmoServerRegistry {

// Parses "host:port,host:port,..."; false when an entry is malformed.
bool parse(const std::string& text, std::vector<KesmoServer>& servers);

void set(const std::string& clientId, const std::vector<KesmoServer>& servers);

// The servers a call addresses (see kesmo.h); false with a reason when none can be
// chosen.
bool resolve(const char* host, int port, std::vector<KesmoServer>& servers, std::string& reason);

}  // namespace KesmoServerRegistry
