// Work handed to a detached process: a double fork, so that the caller waits only for
// the short-lived child and the worker, adopted by init, is never left a zombie.
#pragma once

// True in the worker (the grandchild; the child itself when the second fork fails),
// false in the caller once the child has gone. Both buffers are flushed first, so that
// the worker does not write the caller's pending output again. A fork that fails is
// reported as "<name>: <what> failed because of <errno>: <reason>".
bool vemsForkDetached(const char* name, const char* what);
