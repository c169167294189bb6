/*
 * Gives the process its own mount namespace and mounts size-limited tmpfs directories there.
 * privateMountNamespace must have returned true before mountTmpfs is called, since that changes
 * the propagation of the whole mount tree.
 */
#include "PrivateMount.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {
namespace {

bool writeProc(const char* file, const std::string& text) {
  FILE* f = std::fopen(file, "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs(text.c_str(), f) >= 0;
  // fputs may only fill the buffer, so a refusal by the kernel can first show at fclose.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool privateMountNamespace() {
  if (::unshare(CLONE_NEWNS) == 0) return true;
  // Read before unshare: inside a new user namespace the ids are unmapped until the maps are
  // written.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // Without privilege, gid_map is writable only after setgroups is denied. User 1000 gets the map
  // "1000 1000 1", a range of one id.
  return writeProc("/proc/self/setgroups", "deny") &&
         writeProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         writeProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

bool mountTmpfs(const std::string& dir, const char* size) {
  // Private first: a mount must not propagate back to the machine's namespace.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

}  // namespace testsupport
