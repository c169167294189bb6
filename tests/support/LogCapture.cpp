/*
 * Diverts the process's ACE log output into a stack of captures. Each constructor saves the flags
 * and priority mask, switches ACE to the custom backend and puts itself on top; the destructor
 * undoes this, so captures must end in the reverse order of their creation. A line travels from
 * ACE through the backend to the top capture's text, and the query methods work on a copy of that
 * text.
 */
#include "LogCapture.h"

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Backend.h>
#include <ace/Log_Record.h>

#include <cstdio>
#include <sstream>

namespace testsupport {

namespace {

const unsigned long ALL_FLAGS = ACE_Log_Msg::STDERR | ACE_Log_Msg::LOGGER | ACE_Log_Msg::OSTREAM |
                                ACE_Log_Msg::VERBOSE | ACE_Log_Msg::VERBOSE_LITE |
                                ACE_Log_Msg::SILENT | ACE_Log_Msg::SYSLOG | ACE_Log_Msg::CUSTOM |
                                ACE_Log_Msg::MSG_CALLBACK;

// Never destroyed: threads may log after the last capture and after main returns.
class CaptureBackend : public ACE_Log_Msg_Backend {
 public:
  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override {
    std::lock_guard<std::mutex> lock(mutex);
    const char* line = ACE_TEXT_ALWAYS_CHAR(record.msg_data());
    if (current != nullptr) {
      current->append(line);
    } else {
      // Reached when a line arrives while no capture is registered; it is shown rather than
      // dropped.
      std::fputs(line, stderr);
    }
    return 0;
  }

  std::mutex mutex;
  LogCapture* current = nullptr;
};

// ACE calls the backend holding its own log lock, so a capture that begins or ends
// takes that lock before the backend's: the reverse order deadlocks with a task
// thread that logs at that moment.
class BackendLock {
 public:
  explicit BackendLock(std::mutex& mutex) : log_(ACE_Log_Msg::instance()) {
    log_->acquire();
    mutex.lock();
    mutex_ = &mutex;
  }
  ~BackendLock() {
    mutex_->unlock();
    log_->release();
  }
  BackendLock(const BackendLock&) = delete;
  BackendLock& operator=(const BackendLock&) = delete;

 private:
  ACE_Log_Msg* const log_;
  std::mutex* mutex_ = nullptr;
};

CaptureBackend& captureBackend() {
  // A local static is initialised once even when threads race here, so ACE is given a single
  // backend.
  static CaptureBackend* const backend = [] {
    CaptureBackend* b = new CaptureBackend;
    ACE_Log_Msg::msg_backend(b);
    return b;
  }();
  return *backend;
}

}  // namespace

LogCapture::LogCapture() {
  CaptureBackend& backend = captureBackend();
  const BackendLock lock(backend.mutex);
  ACE_Log_Msg* const log = ACE_Log_Msg::instance();
  // For a nested capture these are the values the outer one set, so ending the inner one leaves
  // the outer one still capturing.
  oldFlags_ = log->flags();
  oldMask_ = log->priority_mask(ACE_Log_Msg::PROCESS);
  // set_flags only adds bits, so the other sinks are cleared first; one left on would still print
  // the captured lines.
  log->clr_flags(ALL_FLAGS);
  log->set_flags(ACE_Log_Msg::CUSTOM);
  log->priority_mask(~0UL, ACE_Log_Msg::PROCESS);
  outer_ = backend.current;
  backend.current = this;
}

LogCapture::~LogCapture() {
  CaptureBackend& backend = captureBackend();
  const BackendLock lock(backend.mutex);
  backend.current = outer_;
  ACE_Log_Msg* const log = ACE_Log_Msg::instance();
  log->clr_flags(ALL_FLAGS);
  log->set_flags(oldFlags_);
  log->priority_mask(oldMask_, ACE_Log_Msg::PROCESS);
}

void LogCapture::append(const char* line) {
  // The backend's mutex is held here too, but readers take only this one.
  std::lock_guard<std::mutex> lock(mutex_);
  text_ += line;
}

std::string LogCapture::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

std::vector<std::string> LogCapture::lines() const {
  // Splitting runs on the copy, without the lock, so lines logged meanwhile are not included.
  // Newlines are dropped, and a last piece without one still counts: "a\nb" gives a and b.
  std::istringstream in(text());
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> LogCapture::matching(const std::string& part) const {
  std::vector<std::string> out;
  for (const std::string& line : lines())
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

int LogCapture::count(const std::string& part) const {
  // A line that holds part twice counts once.
  return static_cast<int>(matching(part).size());
}

int LogCapture::indexOf(const std::string& part) const {
  const std::vector<std::string> all = lines();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
}

}  // namespace testsupport
