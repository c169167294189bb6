// The media tools' child processes: started from an argument vector without a shell,
// ended with _exit, waited for across interrupted calls.
#pragma once

#include <sys/types.h>

// Forks and runs argv[0] with argv, searched through PATH when search is set. The
// child restores SIGINT and SIGTERM to their defaults and, when the exec fails, calls
// execFailed (when given) with argv[0] and ends with _exit(failStatus): the tool's exit
// handlers wait for threads the fork did not copy. Pending output is flushed first, so
// that the child does not write it again. The child's pid, or -1 when the fork failed.
pid_t toolChildStart(char* const* argv, bool search, int failStatus,
                     void (*execFailed)(const char* name));
// waitpid for child, retried while interrupted; its result, the status in *status.
pid_t toolChildWait(pid_t child, int* status);
