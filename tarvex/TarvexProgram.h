#pragma once

class TarvexConfig;

// The steps of the scheduler program around its stream.

// Installs the logging strategy from LoggingControlFlags, LogMessagePriorities and
// LogFileName (no rotation); 0 or -1.
int configureLogging(const TarvexConfig& config);
// Moves every file left in the processing directory by an earlier run back to the
// submission directory, so those blocks are scheduled again from the start. Neither
// directory is created, and a name present in both stops it; 0 or -1.
int recoverPendingABFiles(const TarvexConfig& config);
// The whole program; its exit status.
int tarvexMain(int argc, char** argv);
