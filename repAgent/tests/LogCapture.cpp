/*
 * Collects what ACE logs while the object lives, one string per record. The constructor saves the
 * logger's flags, process mask and backend before putting itself in their place, and the
 * destructor restores them. Records may arrive from several threads, so lines_ is touched only
 * under mutex_, and the searches work on the copy that lines() returns.
 */
#include "LogCapture.h"

namespace agenttest {

LogCapture::LogCapture() {
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  oldFlags_ = log->flags();
  oldMask_ = log->priority_mask(ACE_Log_Msg::PROCESS);
  oldBackend_ = ACE_Log_Msg::msg_backend(this);
  log->set_flags(ACE_Log_Msg::CUSTOM);
  log->priority_mask(~0UL, ACE_Log_Msg::PROCESS);
}

LogCapture::~LogCapture() {
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  // set_flags() only adds bits, so CUSTOM is cleared first; it returns if oldFlags_ had it.
  log->clr_flags(ACE_Log_Msg::CUSTOM);
  log->set_flags(oldFlags_);
  log->priority_mask(oldMask_, ACE_Log_Msg::PROCESS);
  ACE_Log_Msg::msg_backend(oldBackend_);
}

ssize_t LogCapture::log(ACE_Log_Record& record) {
  std::string text = ACE_TEXT_ALWAYS_CHAR(record.msg_data());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(text);
  return static_cast<ssize_t>(text.size());
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::matching(const std::string& part) const {
  std::vector<std::string> found;
  for (const std::string& line : lines()) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

int LogCapture::indexOf(const std::string& part) const {
  // A single copy keeps the indexes steady while other threads go on logging.
  const std::vector<std::string> all = lines();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].find(part) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace agenttest
