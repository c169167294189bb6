// Number-to-text conversion of libZelStd.
#pragma once

#include "ZelCString.h"

class ZelNumConvert {
 public:
  // Decimal text: -42, 2147483647.
  static ZelCString asString(int value);
  static ZelCString asString(long value);
  // Without a precision: the shortest of fixed and exponent notation with 6
  // significant digits (as printf's %g).
  static ZelCString asString(double value);
  // Fixed notation with precision digits after the decimal point ("%.*f") whatever
  // the flag: the callers write MJDs with precision 8 and false and rely on keeping
  // their sub-second part. A negative precision counts as 6.
  static ZelCString asString(double value, int precision, bool fixed = false);
};
