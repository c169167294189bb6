/*
 * Ends a process with its output flushed, since _exit itself flushes nothing.
 */
#include "WorkerExit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

void workerExit(int status) {
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(status);
}
