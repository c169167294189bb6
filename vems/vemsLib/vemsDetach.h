// Work handed to a detached process: a double fork, so that the caller waits only for
// the short-lived child and the worker, adopted by init, is never left a zombie.
//
// Every forked child of the on-line archive ends through vemsChildExit: exit() would
// run the logging library's exit handlers, which wait for threads fork did not copy.
// A worker owns only what it made itself: never the server's pid file or its
// subscription (RCPW and VEMC clean-ups do nothing in a worker).
#pragma once

// True in the worker (the grandchild; the child itself when the second fork fails),
// false in the caller once the child has gone. Both buffers are flushed first, so that
// the worker does not write the caller's pending output again. A fork that fails is
// reported as "<name>: <what> failed because of <errno>: <reason>".
bool vemsForkDetached(const char* name, const char* what);

// True in a worker made by vemsForkDetached.
bool vemsInDetachedWorker();

// A file the worker made and removes when it ends, also on a signal; null: none.
// The path is copied (at most 4095 bytes).
void vemsWorkerOwns(const char* path);

// Ends a forked child: flushes its streams, removes the file it owns, then _exit.
[[noreturn]] void vemsChildExit(int status);

// The same from a signal handler: only what is safe there (the log is flushed at
// every line; a stream or lock the signal interrupted must not be touched again).
[[noreturn]] void vemsChildExitOnSignal(int status);
