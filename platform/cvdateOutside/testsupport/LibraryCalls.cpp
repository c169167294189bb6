#include "LibraryCalls.h"

#include "cvdateOutside.h"

namespace testsupport {

LibraryCalls::LibraryCalls() {
  cvdateOutsideSetReportSink(&LibraryCalls::onReport, this);
  cvdateOutsideTracePictures(&LibraryCalls::onPicture, this);
}

void LibraryCalls::clear() {
  reports_.clear();
  pictures_.clear();
}

void LibraryCalls::onReport(const char* text, void* self) {
  static_cast<LibraryCalls*>(self)->reports_.emplace_back(text);
}

void LibraryCalls::onPicture(const char* pic, long n, void* self) {
  static_cast<LibraryCalls*>(self)->pictures_.emplace_back(pic, n);
}

LibraryCalls& libraryCalls() {
  // Never destroyed: the units may report while the process ends.
  static LibraryCalls* const calls = new LibraryCalls;
  return *calls;
}

namespace {
// Recording starts before any test runs.
[[maybe_unused]] const bool recording = (libraryCalls(), true);
}  // namespace

FixedClock::FixedClock(long t) { cvdateOutsideFixClock(t); }

FixedClock::~FixedClock() { cvdateOutsideFreeClock(); }

}  // namespace testsupport
