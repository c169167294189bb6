/*
 * Registers server lists; the default list is simply the one under the empty client id, so both
 * calls share registerList.
 */
#include "KesmoServerRegistry.h"
#include "kesmo.h"

namespace {
int registerList(const char* clientId, const char* srvList) {
  if (clientId == nullptr || srvList == nullptr) return 1;
  // Parsed into a local first, so a malformed text leaves the registered list untouched.
  std::vector<KesmoServer> servers;
  if (!KesmoServerRegistry::parse(srvList, servers)) return 1;
  KesmoServerRegistry::set(clientId, servers);
  return 0;
}
}  // namespace

extern "C" {

int kesmoParseSrvList(const char* srvList) { return registerList("", srvList); }

int kesmoParseSrvListId(const char* clientId, const char* srvList) {
  return registerList(clientId, srvList);
}

}  // extern "C"
