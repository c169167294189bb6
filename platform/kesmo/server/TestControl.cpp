/*
 * Keeps the refusals, bad marks and delays set for file ids and lets request threads ask for them.
 * One mutex guards all of it, as marks may change while requests are being answered. holdBack()
 * sleeps on the condition variable that stop() signals, and stopping is final: clear() does not
 * undo it.
 */
#include "TestControl.h"

#include <chrono>
#include <cstdlib>

void TestControl::refuse(const std::string& fileId) {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.insert(fileId);
}

void TestControl::markBad(const std::string& fileId) {
  std::lock_guard<std::mutex> lock(mutex_);
  bad_.insert(fileId);
}

bool TestControl::bad(const std::string& fileId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bad_.count(fileId) > 0;
}

void TestControl::delay(const std::string& fileId, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  delays_[fileId] = seconds;
}

void TestControl::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.clear();
  bad_.clear();
  delays_.clear();
}

bool TestControl::refused(const std::string& fileId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_.count(fileId) > 0;
}

void TestControl::holdBack(const std::string& fileId) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = delays_.find(fileId);
  if (found == delays_.end() || found->second <= 0) return;
  // The end time is fixed before waiting because the wait releases the mutex, and clear() may then
  // remove the entry. Other requests can go on meanwhile.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(found->second);
  stopped_.wait_until(lock, until, [this] { return stopping_; });
}

void TestControl::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the mutex, so a thread about to wait cannot miss it.
  stopping_ = true;
  stopped_.notify_all();
}

bool TestControl::parseDelay(const std::string& text) {
  // The last '=' separates, so "a=b=1.5" delays "a=b" by 1.5 seconds. 0 is accepted and ends an
  // earlier delay.
  const std::string::size_type equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) return false;
  const std::string secondsText = text.substr(equals + 1);
  char* end = nullptr;
  const double seconds = std::strtod(secondsText.c_str(), &end);
  if (secondsText.empty() || *end != '\0' || seconds < 0) return false;
  delay(text.substr(0, equals), seconds);
  return true;
}
