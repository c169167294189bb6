/*
 * Sends log messages through log4cplus to a size-limited rolling file. init stores the instance
 * name and attaches the file appender to the root logger; later calls look up the logger of that
 * name, check its level and pass the record on. The printf-style methods format into a fixed
 * buffer and share one sending routine. The name is static, so all objects of the class write
 * through the same logger.
 */
#include "CZelUtilsLogs.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>

std::string CZelUtilsLogs::_instanceNameStr;

namespace {

// %l prints the file and line handed to forcedLog, which are positions in this source file and not
// those of the caller.
const char* const LOG_PATTERN = "%D{%Y-%m-%dT%H:%M:%S.%q} [%-5p] %m [%l]%n";
// The printf wrappers' buffer: at most 254 characters and the terminator.
const int MESSAGE_BUFFER_SIZE = 255;

// Indexed directly by t_zel_log_level, so the order must follow that enumeration from fatal to
// trace.
const log4cplus::LogLevel LEVELS[] = {log4cplus::FATAL_LOG_LEVEL, log4cplus::ERROR_LOG_LEVEL,
                                      log4cplus::WARN_LOG_LEVEL,  log4cplus::INFO_LOG_LEVEL,
                                      log4cplus::DEBUG_LOG_LEVEL, log4cplus::TRACE_LOG_LEVEL};

// On false, result is left unset and callers must not read it.
bool mapped(t_zel_log_level level, log4cplus::LogLevel& result) {
  if (level < ZEL_FATAL_LOG_LEVEL || level > ZEL_TRACE_LOG_LEVEL) return false;
  result = LEVELS[level];
  return true;
}

// The appender warns on standard error about a size below its minimum at every start
// (5120 and 10000 both are); the data client's standard error is for its user. The
// library's own setting is not readable, so it goes back to the default, not quiet.
class QuietLogLog {
 public:
  explicit QuietLogLog(log4cplus::helpers::LogLog& logLog) : logLog_(logLog) {
    logLog_.setQuietMode(true);
  }
  ~QuietLogLog() { logLog_.setQuietMode(false); }
  QuietLogLog(const QuietLogLog&) = delete;
  QuietLogLog& operator=(const QuietLogLog&) = delete;

 private:
  log4cplus::helpers::LogLog& logLog_;
};

// Looked up on each call, so a name changed by init takes effect at once.
log4cplus::Logger namedLogger() {
  return log4cplus::Logger::getInstance(CZelUtilsLogs::_instanceNameStr);
}

}  // namespace

CZelUtilsLogs::~CZelUtilsLogs() {}

// Meant to be called once: each call adds a further appender to the root logger, and a record
// would then be written by every one of them.
void CZelUtilsLogs::init(std::string logFilePath, std::string instanceName, int maxFileSize,
                         int maxBackupIndex) {
  _instanceNameStr = instanceName;
  log4cplus::helpers::LogLog* logLog = log4cplus::helpers::LogLog::getLogLog();
  if (logLog == nullptr) throw std::runtime_error("NullPointer");
  logLog->setInternalDebugging(false);

  log4cplus::SharedAppenderPtr appender;
  try {
    // Lives only until the appender is built; the destructor restores the setting even when the
    // constructor throws.
    QuietLogLog quiet(*logLog);
    // The last argument turns on immediate flushing, so each record is written out as it is
    // logged.
    appender = new log4cplus::RollingFileAppender(logFilePath, maxFileSize, maxBackupIndex, true);
  } catch (...) {
    throw std::runtime_error("NullPointer");
  }
  if (!appender) throw std::runtime_error("NullPointer");

  appender->setName("First");
  appender->setLayout(
      std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout(LOG_PATTERN)));
  // On the root logger: the named logger's records reach it through additivity.
  log4cplus::Logger::getRoot().addAppender(appender);
}

void CZelUtilsLogs::zel_log4cp_set_log_level(t_zel_log_level level) {
  log4cplus::LogLevel threshold;
  if (!mapped(level, threshold)) return;
  namedLogger().setLogLevel(threshold);
}

// Writes the message as given, whereas zel_log4cp_send_message puts the instance name in front.
void CZelUtilsLogs::log(t_zel_log_level level, const std::string& message) {
  log4cplus::LogLevel mappedLevel;
  if (!mapped(level, mappedLevel)) return;
  log4cplus::Logger logger = namedLogger();
  // forcedLog does no level check of its own, so the test before it is what applies the threshold.
  if (logger.isEnabledFor(mappedLevel)) logger.forcedLog(mappedLevel, message, __FILE__, __LINE__);
}

// level is a log4cplus value here, not a t_zel_log_level. The name is joined without a separator:
// "dc" and "start" give "dcstart". Null text logs the name alone.
int CZelUtilsLogs::zel_log4cp_send_message(const char* text, int level) {
  log4cplus::Logger logger = namedLogger();
  if (logger.isEnabledFor(level)) {
    std::string message = _instanceNameStr;
    if (text != nullptr) message += text;
    logger.forcedLog(level, message, __FILE__, __LINE__);
  }
  return 0;
}

namespace {

// In the attribute, 3 is the position of format and 0 says that the arguments arrive as a va_list,
// which the compiler cannot check.
__attribute__((format(printf, 3, 0))) int sendFormatted(CZelUtilsLogs& logs, int level,
                                                        const char* format, va_list arguments) {
  char buffer[MESSAGE_BUFFER_SIZE];
  // Longer text is cut, not overrun: of 300 characters the first 254 are kept.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  return logs.zel_log4cp_send_message(buffer, level);
}

}  // namespace

// As in the other five wrappers, va_end must come after the formatting and before the return. The
// result is 0 whether or not the level is enabled.
int CZelUtilsLogs::zel_log4cp_trace(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = sendFormatted(*this, log4cplus::TRACE_LOG_LEVEL, format, arguments);
  va_end(arguments);
  return result;
}

int CZelUtilsLogs::zel_log4cp_debug(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = sendFormatted(*this, log4cplus::DEBUG_LOG_LEVEL, format, arguments);
  va_end(arguments);
  return result;
}

int CZelUtilsLogs::zel_log4cp_info(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = sendFormatted(*this, log4cplus::INFO_LOG_LEVEL, format, arguments);
  va_end(arguments);
  return result;
}

int CZelUtilsLogs::zel_log4cp_warning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = sendFormatted(*this, log4cplus::WARN_LOG_LEVEL, format, arguments);
  va_end(arguments);
  return result;
}

int CZelUtilsLogs::zel_log4cp_error(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = sendFormatted(*this, log4cplus::ERROR_LOG_LEVEL, format, arguments);
  va_end(arguments);
  return result;
}

// Only logs at the fatal level; the program goes on.
int CZelUtilsLogs::zel_log4cp_fatal(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = sendFormatted(*this, log4cplus::FATAL_LOG_LEVEL, format, arguments);
  va_end(arguments);
  return result;
}
