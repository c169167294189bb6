// Every ACE log line of the process, from all threads, for the life of the object.
// ACE's backend is process-wide: the one backend ACE calls is installed once and
// never removed, and hands each line to the innermost live capture, so a task
// thread still logging while a capture ends never reaches a destroyed object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything logged so far, as ACE formatted it.
  std::string text() const;
  std::vector<std::string> lines() const;
  // Lines containing part, in order.
  std::vector<std::string> matching(const std::string& part) const;
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
  bool contains(const std::string& part) const { return has(part); }
  // The number of lines holding part.
  int count(const std::string& part) const;
  // Index of the first line containing part, -1 when none.
  int indexOf(const std::string& part) const;
  void clear();

  // Called by the backend.
  void append(const char* line);

 private:
  mutable std::mutex mutex_;
  std::string text_;
  LogCapture* outer_;
  unsigned long oldFlags_;
  unsigned long oldMask_;
};

}  // namespace testsupport
