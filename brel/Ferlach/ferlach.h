// Ferlach: brings the file rows of magnetic-disk volumes up to date with the disk.
#pragma once

#include <string>

extern const char* const FERLACH_VERSION;
extern const char* const FERLACH_LONG_VERSION;
extern const char* const FERLACH_USAGE;

// The longest full path and location name a file may have.
constexpr int FERLACH_MAX_PATH = 544;
constexpr int FERLACH_MAX_NAME = 255;

void mi_format_message(int status, ...);
void mi_print_message(char* text, int type);
// Prints a library's text, then the tool's message status; returns status.
int libraryFailure(char* libraryText, int messageStatus, int status);

int init_db();
int ingest_volumes();
int ingest_directory(const std::string& volumePath, const std::string& directory,
                     const char* volumeName);
