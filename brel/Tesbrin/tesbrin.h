// Tesbrin's steps: the command line, initialisation, checking and linking the unit's
// files, the preparation script in its terminal, the roll-back and the signal stop.
#pragma once

#include <string>
#include <vector>

#include "amRecords.h"

extern const char* const MP_VERSION;
extern const char* const MP_LONG_VERSION;

// 0, the quit status 11 after -V or help, or -26 after the usage.
int parseCmdLine(int argc, char** argv);
int mpInit();
int process();
int prepMedia(const std::vector<AM_FILE>& files);
// Runs argv[0] through the search path and waits for it: 0, or -16, -25.
int execCommand(const std::vector<std::string>& argv);
int rollback();
int mpCleanup();

// After a signal: message 12, the roll-back once what it touches is known, status 12.
void stopIfSignalled();
