// Small file systems for tests of full disks: mounted in a private mount namespace of
// the test process, so they disappear with it and nothing of the machine changes.
#pragma once

#include <string>

namespace testsupport {

// Moves the process into a mount namespace of its own; without privilege through a
// user namespace that maps the own ids to themselves. False where neither is allowed.
bool privateMountNamespace();

// Mounts a tmpfs of `size` (mount's syntax, e.g. "8m") on `dir`, inside the private
// namespace.
bool mountTmpfs(const std::string& dir, const char* size);

}  // namespace testsupport
