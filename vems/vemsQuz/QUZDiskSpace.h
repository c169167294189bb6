// The server's relief of a full data disk: the settings, read once at start from the
// environment, and the report lines that show them. The work itself is
// QUZ::handleFilesystems.
#pragma once

#include <iosfwd>
#include <string>

// Process-wide by design: fixed for the life of the process once read.
extern std::string glob_secondaryQuzData;  // empty: disk handling off
extern float glob_criticalDiskSpace;       // MB
extern float glob_operationalDiskSpace;    // MB, 0: no idle window
extern std::string glob_idleTimeStart;     // "HH:MM" UTC, empty: none
extern std::string glob_idleTimeStop;

// 0 when the settings are usable (also when disk handling is off), else the status
// of the error report.
int getEnvForDiskSpaceHandling();
// The disk lines of the server's report.
void writeDiskSpaceReport(std::ostream& os);
