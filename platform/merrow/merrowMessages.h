// Error and log message reporting of libmerrow.
//
// Every report is composed into one text and handed to a receiver: the error
// receiver for the error functions, the log receiver for log_message. Programs
// install their own receivers (a night log, the system logger); until they do, errors
// go to standard error and log messages to standard output, one line each.
//
// The error functions return MERROW_ERROR_STATUS, a non-zero status that callers
// return or store as their failure status. It is negative so that it can never be
// mistaken for the exit code of a command.
#pragma once

#include <cstddef>

constexpr int MERROW_ERROR_STATUS = -1;

// A receiver gets the complete text, without a trailing line end.
typedef void (*merrowTextHandler)(const char* text);

// Install a receiver; a null handler restores the default. Returns the previous one.
// The receivers are process-wide; installing one is safe from any thread.
merrowTextHandler set_error_handler(merrowTextHandler handler);
merrowTextHandler set_log_message_handler(merrowTextHandler handler);

// Formats a message and hands it to the log receiver. Returns 0.
int log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports text followed by detail (joined by a blank unless text already ends in
// white space, and nothing when detail is null or empty). A non-zero errnum appends
// ": " and the system's text for that error number.
int error(const char* text, const char* detail, int errnum);

// As error(), the text made from a format.
int fmt_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As error() with the current errno: for a failed system call.
int sys_error(const char* text, const char* detail);

// As fmt_error() with the current errno.
int fmt_sys_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
