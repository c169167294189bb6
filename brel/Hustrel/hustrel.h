// Hustrel's steps: the command line, initialisation, the clean-up of a written unit,
// its roll-back and the end of a run.
#pragma once

extern const char* const MC_VERSION;
extern const char* const MC_LONG_VERSION;

// 0, the quit status 7 after -V or help, or -16 after the usage.
int parseCmdLine(int argc, char** argv);
int mcInit();
int process();
int rollback();
