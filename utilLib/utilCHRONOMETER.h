// Named stopwatches. A stopwatch runs from its Start; every Stop measures from that
// same start, and a second Start of the name restarts it. Times come from the
// monotonic clock, so that a change of the system time does not disturb a
// measurement.
#pragma once

#include "ehybERROR_CLASS.h"
#include "utilHASH.h"
#include "utilTypes.h"

class utilCHRONOMETER : public ehybERROR_CLASS {
 public:
  utilCHRONOMETER();
  ~utilCHRONOMETER() = default;
  utilCHRONOMETER(const utilCHRONOMETER&) = delete;
  utilCHRONOMETER& operator=(const utilCHRONOMETER&) = delete;

  // FAILURE when the name cannot be stored (null or empty).
  utilSTAT Start(const char* timerName);
  // The seconds since the name's Start in time; FAILURE (time untouched) for a name
  // never started.
  utilSTAT Stop(const char* timerName, double* time);
  // The same as a result; for a name never started the object's error stack is closed
  // and the result is -1.0.
  double Stop(const char* timerName);

  // Seconds from (s0, u0) to (s1, u1), each seconds and microseconds.
  static double Elapsed(long s0, long u0, long s1, long u1);

 private:
  utilHASH timerTbl_;
};
