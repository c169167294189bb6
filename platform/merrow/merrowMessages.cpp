/*
 * Composes error and log texts and passes each to one of two process-wide receivers. The error
 * functions meet in reportError, which returns the fixed failure status, while log_message calls
 * its receiver directly and returns 0. A text lives only until the receiver returns, so a receiver
 * that wants to keep it must copy it.
 */
#include "merrowMessages.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void defaultErrorHandler(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void defaultLogHandler(const char* text) {
  std::fprintf(stdout, "%s\n", text);
  std::fflush(stdout);
}

// Process-wide receivers; atomic so that a program may install them while other
// threads report.
std::atomic<merrowTextHandler> errorHandler{&defaultErrorHandler};
std::atomic<merrowTextHandler> logHandler{&defaultLogHandler};

std::string vformat(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  va_list copy;
  // The first pass uses up the copy, leaving args fresh for a second pass when the text is too
  // long.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A formatting failure still reports something: the raw format.
  if (n < 0) return std::string(format);
  // n leaves out the terminating null, so 511 characters fit here and 512 need the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  // One byte extra for the null that vsnprintf writes, cut off again below.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string compose(const char* text, const char* detail, int errnum) {
  std::string message = text ? text : "";
  if (detail != nullptr && *detail != '\0') {
    if (!message.empty() && message.back() != ' ' && message.back() != '\t') message += ' ';
    message += detail;
  }
  if (errnum != 0) {
    message += ": ";
    message += std::strerror(errnum);
  }
  return message;
}

int reportError(const std::string& message) {
  errorHandler.load()(message.c_str());
  return MERROW_ERROR_STATUS;
}

}  // namespace

merrowTextHandler set_error_handler(merrowTextHandler handler) {
  // A single atomic exchange, so no installation by another thread is lost between reading the old
  // receiver and storing the new one.
  return errorHandler.exchange(handler ? handler : &defaultErrorHandler);
}

merrowTextHandler set_log_message_handler(merrowTextHandler handler) {
  return logHandler.exchange(handler ? handler : &defaultLogHandler);
}

int log_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = vformat(format, args);
  va_end(args);
  logHandler.load()(message.c_str());
  return 0;
}

int error(const char* text, const char* detail, int errnum) {
  return reportError(compose(text, detail, errnum));
}

int fmt_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = vformat(format, args);
  va_end(args);
  return reportError(message);
}

int sys_error(const char* text, const char* detail) {
  // Read before anything else, since composing the text may change errno.
  int errnum = errno;
  return reportError(compose(text, detail, errnum));
}

int fmt_sys_error(const char* format, ...) {
  int errnum = errno;
  va_list args;
  va_start(args, format);
  std::string message = vformat(format, args);
  va_end(args);
  return reportError(compose(message.c_str(), nullptr, errnum));
}
