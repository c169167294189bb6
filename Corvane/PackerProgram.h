// The program around the package: daemon, signals, configuration, one operation.
//
// Signals: the termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) are
// blocked before any thread starts, so every thread inherits the mask; one thread
// takes them with sigwait and records a stop request (PackerStop), which wakes the
// sleep between fetch cycles. The main thread runs endOfProgramHandler at its next
// safe point. The fault signals get a handler that only reports and ends.
#pragma once

#include <mutex>

#include "ObsProgPackageSyb.h"

// The one package of the process; null before main creates it and after main deletes
// it. Written by main, read by the end-of-program handler, both under packageMutex.
extern ObsProgPackageSyb* ppackageToBeBuilt;
extern std::mutex packageMutex;

void installSignalHandlers();
// Reports, stores and closes the package; the end-of-program sequence without the
// exit. 0 when the package was stored and closed.
int runEndOfProgramSequence();
// The sequence, then the end of the process with status 0.
[[noreturn]] void endOfProgramHandler(int signalNum);
// Flushes standard output and the log and ends the process with the status.
[[noreturn]] void endProcess(int status);
int packerMain(int argc, char** argv);
