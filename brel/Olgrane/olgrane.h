// Olgrane's steps: the command line, initialisation, ingestion with its walk and
// the uncompressed-size script, verification, roll-back and the end of a run.
#pragma once

// The short and the long version texts (message 1).
extern const char* const MI_VERSION;
extern const char* const MI_LONG_VERSION;

// 0, the quit status 7 after -V or help, or -16 after the usage.
int parseCmdLine(int argc, char** argv);
int miInit();
int ingest(const char* path);
int verify(const char* top);
int rollback();
int miCleanup();

// The uncompressed size of path under compression 'G' or 'U': 0 with *size set
// (0 when the script failed), or -8, -15.
int getUncompSize(const char* path, char compression, int* size);
