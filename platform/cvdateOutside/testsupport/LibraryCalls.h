// What the astronomy library's outside units were handed, for tests: the texts of
// the error handler and the calls of the integer picture editor. Recording starts
// at the first use and lasts for the process (the units are for one thread).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class LibraryCalls {
 public:
  // Texts handed to the error handler, oldest first.
  const std::vector<std::string>& reports() const { return reports_; }
  // Calls of the integer picture editor: (picture piece, value).
  const std::vector<std::pair<std::string, long>>& pictures() const { return pictures_; }
  void clear();

 private:
  friend LibraryCalls& libraryCalls();
  LibraryCalls();
  static void onReport(const char* text, void* self);
  static void onPicture(const char* pic, long n, void* self);

  std::vector<std::string> reports_;
  std::vector<std::pair<std::string, long>> pictures_;
};

LibraryCalls& libraryCalls();

// oshtime() answers t for the life of the object.
class FixedClock {
 public:
  explicit FixedClock(long t);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace testsupport
