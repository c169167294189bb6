// How every process that zellogd forks ends.
#pragma once

// Flushes the standard output the child shares with its parent, then ends with
// _exit: a forked child has none of the parent's threads, and the exit handlers of
// the libraries linked in (the logging library's among them) wait for them for ever.
// The child owns nothing else that needs a clean-up: its FIFO and database
// descriptors close with the process, and the parent's state is not its to touch.
[[noreturn]] void workerExit(int status);
