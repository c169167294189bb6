// liblog: the system-log message interface.
//
// A message carries a priority and the sender fields host, component and label (the
// defaults set below). Its line is
//   "DD/MM/YYYY HH:MM:SS [PRIORITY] HOST COMPONENT LABEL MESSAGE"
// (UTC; an unset field is "-"). With ZELLOG_STDOUT the line goes to standard output;
// with ZELLOG_LOGMESSAGES, for a priority at or above the lowest logged one (a number
// not above it), the line goes as one syslog datagram "<N>" + line, N = facility user
// (8) + priority, to the Unix datagram socket named by ZELLOG_SYSLOG_SOCKET (default
// "/dev/log"). A logger that is not there loses the message silently, as syslog does.
// The message text is cut to ZELLOG_MAX_TEXT characters. Thread-safe.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZELLOG_EMERGENCY = 0,
  ZELLOG_ALERT = 1,
  ZELLOG_CRITICAL = 2,
  ZELLOG_ERROR = 3,
  ZELLOG_WARNING = 4,
  ZELLOG_NOTICE = 5,
  ZELLOG_INFO = 6,
  ZELLOG_DEBUG = 7
};

enum {
  ZELLOG_MAX_HOST = 15,
  ZELLOG_MAX_COMPONENT = 25,
  ZELLOG_MAX_LABEL = 25,
  ZELLOG_MAX_TEXT = 160
};

// The output flags, combined with a bitwise or; variables of the library.
extern const int ZELLOG_STDOUT;
extern const int ZELLOG_LOGMESSAGES;

// Sets the outputs; the second argument is reserved (0). Returns 0.
int zellogInitialize(int flags, void* reserved);
// Messages with a priority number above this one are not sent to the system logger.
int zellogSetLowestLoggedPriority(int priority);
int zellogGetDefaultPriority(void);  // initially ZELLOG_WARNING
int zellogSetDefaultPriority(int priority);
int zellogSetDefaultHost(const char* host);
int zellogSetDefaultComponent(const char* component);
int zellogSetDefaultLabel(const char* label);
// "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug" (any
// case): sets *priority and returns 0; an unknown name returns -1.
int zellogStringToPriority(const char* name, int* priority);
// The name of a priority, "Unknown" outside 0..7.
const char* zellogPriorityToString(int priority);
// One message with the default priority and fields. Returns 0.
int zellogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One message with priority Error.
int zellogErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* zellogGetVersionString(void);

#ifdef __cplusplus
}
#endif
