/*
 * Turns a host and port pair into the servers to ask, either one explicit address or a list stored
 * under a client id. set and resolve share one map guarded by a mutex. parse registers nothing;
 * its result has to be passed to set before resolve can find it.
 */
#include "KesmoServerRegistry.h"

#include <cctype>
#include <map>
#include <mutex>

namespace {

std::mutex registryMutex;
// Built on first use; the reference may only be used with registryMutex held.
std::map<std::string, std::vector<KesmoServer>>& registry() {
  static std::map<std::string, std::vector<KesmoServer>> lists;
  return lists;
}

std::string trim(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool validHost(const std::string& host) {
  if (host.empty()) return false;
  for (const unsigned char c : host) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

bool parsePort(const std::string& text, int& port) {
  // Five digits at most keep the sum within int: 99999 is computed without overflow and refused by
  // the range check, while "00080" gives 80.
  if (text.empty() || text.size() > 5) return false;
  port = 0;
  for (const unsigned char c : text) {
    if (!std::isdigit(c)) return false;
    port = port * 10 + (c - '0');
  }
  return port > 0 && port <= 65535;
}

}  // namespace

namespace KesmoServerRegistry {

bool parse(const std::string& text, std::vector<KesmoServer>& servers) {
  std::vector<KesmoServer> parsed;
  // Blank text is a valid, empty list, but a blank entry is not: "a:1," fails because nothing
  // follows the comma.
  if (!trim(text).empty()) {
    std::string::size_type start = 0;
    while (true) {
      const std::string::size_type comma = text.find(',', start);
      const std::string entry =
          trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      const std::string::size_type colon = entry.rfind(':');
      KesmoServer server;
      if (colon == std::string::npos) return false;
      server.host = entry.substr(0, colon);
      if (!validHost(server.host) || !parsePort(entry.substr(colon + 1), server.port)) return false;
      parsed.push_back(server);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // Assigned only once each entry has passed, so a failed parse leaves the caller's list as it
  // was.
  servers = parsed;
  return true;
}

void set(const std::string& clientId, const std::vector<KesmoServer>& servers) {
  std::lock_guard<std::mutex> lock(registryMutex);
  registry()[clientId] = servers;
}

bool resolve(const char* host, int port, std::vector<KesmoServer>& servers, std::string& reason) {
  const std::string name = host == nullptr ? std::string() : std::string(host);
  if (port > 0) {
    if (!validHost(name) || port > 65535) {
      reason = "invalid server address " + name + ":" + std::to_string(port);
      return false;
    }
    servers.assign(1, KesmoServer{name, port});
    return true;
  }
  // Port -1 looks up the list named by host, or the default list when host is null or empty; port
  // 0 is accepted only for the default list.
  if (port != -1 && !(port == 0 && name.empty())) {
    reason = "invalid server address " + name + ":" + std::to_string(port);
    return false;
  }
  std::lock_guard<std::mutex> lock(registryMutex);
  const auto found = registry().find(name);
  if (found == registry().end()) {
    reason = name.empty() ? "no default server list registered"
                          : "no server list registered for client id " + name;
    return false;
  }
  if (found->second.empty()) {
    reason = "the server list registered for client id " + name + " is empty";
    return false;
  }
  // Copied while the lock is held, so a later set cannot disturb a call already going through its
  // servers.
  servers = found->second;
  return true;
}

}  // namespace KesmoServerRegistry
