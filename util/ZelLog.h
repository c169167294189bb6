// The system's log line. Every class-based service logs
//   "%D LEVEL [ %t ] text\n"
// through the process's ACE log message object, the level word padded to five
// characters. Use one macro per level with the text part only:
//   ZEL_LOG_ERROR("Can't open section %s", section.c_str());
// writes "%D ERROR [ %t ] Can't open section %s\n" at LM_ERROR. The format must be a
// string literal in ACE's format language; put run-time text through "%s" so that a
// "%" inside it is never read as a directive. ACE reads "%l" as the source line, so
// "%ld" and "%lu" print garbage: log a long as "%q" (ACE_INT64) or "%Q" (ACE_UINT64)
// with a cast, or as text. "%d", "%u", "%s", "%f", "%.f" and "%%" work as in printf.
#pragma once

#include <ace/Log_Msg.h>

// As ACE's own logging macros do: record file, line and errno before logging.
#define ZEL_LOG_LINE_(priority, level, fmt, ...)                                       \
  do {                                                                                 \
    const int zelLogError_ = ACE_Log_Msg::last_error_adapter();                        \
    ACE_Log_Msg* const zelLogMsg_ = ACE_Log_Msg::instance();                           \
    zelLogMsg_->conditional_set(__FILE__, __LINE__, 0, zelLogError_);                  \
    zelLogMsg_->log(priority, ACE_TEXT("%D " level " [ %t ] " fmt "\n"), __VA_ARGS__); \
  } while (0)

// Each level passes a trailing 0, so that the line macro always has an argument after
// the format (C++17 has no standard way to drop the comma before an empty list); ACE
// reads only the arguments the format names.
#define ZEL_LOG_DEBUG(...) ZEL_LOG_LINE_(LM_DEBUG, "DEBUG", __VA_ARGS__, 0)
#define ZEL_LOG_INFO(...) ZEL_LOG_LINE_(LM_INFO, "INFO ", __VA_ARGS__, 0)
#define ZEL_LOG_WARN(...) ZEL_LOG_LINE_(LM_WARNING, "WARN ", __VA_ARGS__, 0)
#define ZEL_LOG_ERROR(...) ZEL_LOG_LINE_(LM_ERROR, "ERROR", __VA_ARGS__, 0)
#define ZEL_LOG_FATAL(...) ZEL_LOG_LINE_(LM_CRITICAL, "FATAL", __VA_ARGS__, 0)
