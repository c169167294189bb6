// Number-to-text conversion of libZelStd.
#pragma once

#include "ZelCString.h"

class ZelNumConvert {
 public:
  // Decimal text: -42, 2147483647.
  static ZelCString asString(int value);
  static ZelCString asString(long value);
  // fixed false: the shortest of fixed and exponent notation with precision
  // significant digits (as printf's %g); fixed true: precision digits after the
  // decimal point (as %f). A negative precision counts as 6.
  static ZelCString asString(double value, int precision = 6, bool fixed = false);
};
