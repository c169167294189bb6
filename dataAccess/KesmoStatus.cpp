/*
 * Copies the library's fixed-size record into strings, so that a result can outlive the record it
 * was made from.
 */
#include "KesmoStatus.h"

#include <cstring>

namespace {
// The record's buffers are fixed size; never read past one even if unterminated.
template <std::size_t N>
std::string text(const char (&buffer)[N]) {
  // strnlen stops at the first NUL or at N: an 8-byte buffer filled without a NUL gives 8
  // characters.
  return std::string(buffer, strnlen(buffer, N));
}
}  // namespace

KesmoStatus::KesmoStatus() : status_(0) {}

KesmoStatus::KesmoStatus(kesmoSTATUS& s)
    : status_(s.errorCode),
      statusString_(text(s.status)),
      date_(text(s.date)),
      host_(text(s.hostId)),
      message_(text(s.message)),
      state_(text(s.state)),
      subState_(text(s.subState)),
      version_(text(s.version)) {}

std::string KesmoStatus::asString() const {
  return "status=" + std::to_string(status_) + "; statusString=" + statusString_ +
         "; host=" + host_ + "; message=" + message_ + "; state=" + state_ +
         "; subState=" + subState_ + "; version=" + version_;
}

void KesmoStatus::markFailed(int status, const std::string& message) {
  // Host, date, state, version and file name stay as the call left them, so the log still shows
  // where the file came from.
  status_ = status;
  statusString_ = "FAILURE";
  message_ = message;
}
