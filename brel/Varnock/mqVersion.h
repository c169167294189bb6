// Varnock's version texts and steps outside the unit builder.
#pragma once

extern const char* const MQ_VERSION;
extern const char* const MQ_LONG_VERSION;

constexpr int CMD_LINE_ARGS = 0;
constexpr int DATABASE_ARGS = 1;

// The words of the command line (argv[1..]) or of the database options. 0, the quit
// status 9, -19, -6 or -2.
int parseArgs(int argType, int argc, char** argv);
int mqInit();
int process();
