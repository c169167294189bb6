// Calvoss: records where a removable volume is mounted, or that it no longer is.
#pragma once

#include "toolSkeleton.h"

extern const char* const CALVOSS_VERSION;
extern const char* const CALVOSS_LONG_VERSION;

constexpr int MFSO_QUIT = 8;

// 0, or 1 for a usage error.
int readOptions(int argc, char** argv, bool* help);
int initCalvoss();
void closeCalvoss();
int mfsMount(const char* path);
int mfsUnmount(const char* name);
