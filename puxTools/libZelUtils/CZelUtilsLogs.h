// The data client's logging: one rolling log file on the root logger, one named logger
// (_instanceNameStr) on which every data-client class logs, and the system's six log
// levels mapped onto log4cplus levels.
#pragma once

#include <cstdint>
#include <string>

enum t_zel_log_level : int32_t {
  ZEL_NO_LOG_LEVEL = -1,
  ZEL_FATAL_LOG_LEVEL = 0,
  ZEL_ERROR_LOG_LEVEL = 1,
  ZEL_WARN_LOG_LEVEL = 2,
  ZEL_INFO_LOG_LEVEL = 3,
  ZEL_DEBUG_LOG_LEVEL = 4,
  ZEL_TRACE_LOG_LEVEL = 5
};

class CZelUtilsLogs {
 public:
  virtual ~CZelUtilsLogs();

  // Attaches a rolling file appender "First" to the root logger; each call adds one,
  // so a second call writes every later record twice. log4cplus raises a size below
  // its minimum to that minimum. Throws std::runtime_error("NullPointer").
  static void init(std::string logFilePath, std::string instanceName, int maxFileSize,
                   int maxBackupIndex);
  // Threshold of the named logger; a value outside 0 to 5 changes nothing.
  static void zel_log4cp_set_log_level(t_zel_log_level level);
  // The message unchanged at the mapped level; nothing for a level outside 0 to 5.
  static void log(t_zel_log_level level, const std::string& message);

  // The logger name followed by text, at a log4cplus level (0 TRACE ... 50000 FATAL).
  // Always 0.
  int zel_log4cp_send_message(const char* text, int level);
  // printf-style; the text is cut at 254 characters. Always 0.
  int zel_log4cp_trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int zel_log4cp_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int zel_log4cp_info(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int zel_log4cp_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int zel_log4cp_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int zel_log4cp_fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Written once by init before anything is logged; empty until then.
  static std::string _instanceNameStr;
};
