// File tests and operations of the media tools. The tests fill *status (when not
// null) with what lstat/stat found.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// True for an existing regular file (symbolic links followed).
bool file(const char* path, struct stat* status);
// True for a symbolic link (not followed).
bool file_link(const char* path, struct stat* status);
// True for an existing directory (symbolic links followed).
bool file_dir(const char* path, struct stat* status);

// Removes everything below directory path, keeping the directory; symbolic links
// are removed, never followed. 0, or -1 with errno set.
int file_dir_empty(const char* path);

// Hard-links source to destination, creating the missing directories of destination
// with mode. 0, or -1 with errno set.
int file_link_mk(const char* source, const char* destination, mode_t mode);

// Removes a file or symbolic link. 0, or -1 with errno set.
int file_rm(const char* path);
