// Pemdrik: records removable volumes and their files in the archive directory.
#pragma once

#include <string>

#include "toolSkeleton.h"

extern const char* const PEMDRIK_VERSION;
extern const char* const PEMDRIK_LONG_VERSION;

constexpr int MI_MAX_NAME = 255;  // location names and file IDs
constexpr int MI_QUIT = 7;

// Print types of this tool.
constexpr int MI_SCREEN = MSG_SCREEN;
constexpr int MI_BOTH = MSG_LOG | MSG_SCREEN;
constexpr int MI_VERBOSE = MSG_LOG | MSG_VERBOSE;
constexpr int MI_PROMPT = MSG_SCREEN | MSG_NO_NEWLINE;

// Prompts: a text answer (at most size - 1 characters kept; empty, and false, at the
// end of input) and a yes/no answer.
bool promptText(const char* prompt, char* answer, int size);
bool promptYes(const char* prompt);
// "Quit (Y/N)? ": yes, and also at the end of input.
bool promptQuit();

int readOptions(int argc, char** argv, bool* help, bool* usageError);
int initPemdrik();
void closePemdrik();
int ingest();
int deleteVolumeFiles();
int ingestDirectory(const std::string& directory);
// The volume's log name: "/" and a leading "." of the label become "_".
std::string logFileName(const char* label);
