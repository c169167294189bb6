// undigitize: restores quantised H-transform coefficients.
//
// Given: a, nx x ny coefficients; scale, the quantisation step.
// Returns: a multiplied by scale in place; a scale of 1 or less leaves it alone.
#include "press.h"

void undigitize(int* a, int nx, int ny, int scale) {
  if (scale <= 1) return;
  long count = static_cast<long>(nx) * ny;
  for (long k = 0; k < count; ++k) a[k] *= scale;
}
