// zellogd's command line: options as whole words, each but -v followed by its value.
#pragma once

#include <string>

extern const char* const versionString;

void displayUsage();
// Fills the settings; 1 when all six required ones are set, else 0 after printing
// why (and the usage screen). A password given as "-" is read from the first line of
// standard input; any other is wiped from the argument area once copied, so it does
// not show in the process list.
int processCommandLine(int argc, char** argv, int& verboseLevel, std::string& serverName,
                       std::string& userName, std::string& passWord, std::string& dbName,
                       std::string& fifoPath, std::string& syslogCommand);
