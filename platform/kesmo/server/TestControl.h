#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

// What a test asked of the server for named files: refuse every request for them,
// answer every archive request for them as a bad file, or hold every answer for them
// back for some seconds.
class TestControl {
 public:
  void refuse(const std::string& fileId);
  void markBad(const std::string& fileId);
  void delay(const std::string& fileId, double seconds);
  void clear();

  bool refused(const std::string& fileId) const;
  bool bad(const std::string& fileId) const;
  // Holds the caller back for the file's delay; returns early once stopping.
  void holdBack(const std::string& fileId);
  // Ends every hold at once (server shutdown).
  void stop();

  // "ID" refuses, "ID=SECONDS" delays; false for a malformed text.
  bool parseDelay(const std::string& text);

 private:
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::set<std::string> refused_;
  std::set<std::string> bad_;
  std::map<std::string, double> delays_;
};
