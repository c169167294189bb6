#ifndef LOG_CAPTURE_H
#define LOG_CAPTURE_H

#include <ace/Log_Msg.h>

#include <sstream>
#include <string>

// Sends the calling thread's ACE log lines, every priority, into a string for the
// life of the object, then puts the previous stream, flags and mask back.
class LogCapture {
 public:
  LogCapture() : log_(ACE_Log_Msg::instance()) {
    oldStream_ = log_->msg_ostream();
    oldFlags_ = log_->flags();
    oldMask_ = log_->priority_mask(ACE_Log_Msg::PROCESS);
    log_->msg_ostream(&stream_);
    log_->clr_flags(ALL_FLAGS);
    log_->set_flags(ACE_Log_Msg::OSTREAM);
    log_->priority_mask(~0UL, ACE_Log_Msg::PROCESS);
  }
  ~LogCapture() {
    log_->msg_ostream(oldStream_);
    log_->clr_flags(ALL_FLAGS);
    log_->set_flags(oldFlags_);
    log_->priority_mask(oldMask_, ACE_Log_Msg::PROCESS);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return stream_.str(); }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
  void clear() { stream_.str(std::string()); }

 private:
  static const unsigned long ALL_FLAGS =
      ACE_Log_Msg::STDERR | ACE_Log_Msg::LOGGER | ACE_Log_Msg::OSTREAM | ACE_Log_Msg::VERBOSE |
      ACE_Log_Msg::VERBOSE_LITE | ACE_Log_Msg::SILENT | ACE_Log_Msg::SYSLOG | ACE_Log_Msg::CUSTOM |
      ACE_Log_Msg::MSG_CALLBACK;
  ACE_Log_Msg* log_;
  std::ostringstream stream_;
  ACE_OSTREAM_TYPE* oldStream_;
  unsigned long oldFlags_;
  unsigned long oldMask_;
};

#endif
