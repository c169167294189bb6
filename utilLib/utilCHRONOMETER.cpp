/*
 * Keeps one start time per name in a hash table and measures against it. Start stores a pair of
 * longs, seconds then microseconds; Stop looks the pair up, subtracts and leaves it in the table,
 * so Stop can be repeated for one Start.
 */
#include "utilCHRONOMETER.h"

#include <cstdlib>
#include <ctime>

namespace {

void now(long& seconds, long& microseconds) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  seconds = static_cast<long>(t.tv_sec);
  microseconds = t.tv_nsec / 1000;
}

}  // namespace

utilCHRONOMETER::utilCHRONOMETER() : timerTbl_(&utilDeleteEl) {}

// Borrows a second when the microseconds run backwards: (5, 900000) to (7, 100000) gives 1 + 0.2 =
// 1.2.
double utilCHRONOMETER::Elapsed(long s0, long u0, long s1, long u1) {
  if (u1 >= u0) return static_cast<double>(s1 - s0) + static_cast<double>(u1 - u0) / 1000000.0;
  return static_cast<double>(s1 - s0 - 1) + static_cast<double>(u1 + 1000000 - u0) / 1000000.0;
}

utilSTAT utilCHRONOMETER::Start(const char* timerName) {
  long* start = static_cast<long*>(std::malloc(2 * sizeof(long)));
  if (start == nullptr) return FAILURE;
  now(start[0], start[1]);
  if (timerTbl_.AddEl(timerName, start) != vrmSUCCESS) {
    std::free(start);
    return FAILURE;
  }
  return SUCCESS;
}

utilSTAT utilCHRONOMETER::Stop(const char* timerName, double* time) {
  long seconds, microseconds;
  // Read before the lookup, so that the search does not count as elapsed time.
  now(seconds, microseconds);
  void* element = nullptr;
  if (timerTbl_.GetEl(timerName, &element) != vrmSUCCESS) return FAILURE;
  const long* start = static_cast<const long*>(element);
  if (time != nullptr) *time = Elapsed(start[0], start[1], seconds, microseconds);
  return SUCCESS;
}

double utilCHRONOMETER::Stop(const char* timerName) {
  double time = 0.0;
  if (Stop(timerName, &time) != SUCCESS) {
    errCloseStack(ErrStack());
    return -1.0;
  }
  return time;
}
