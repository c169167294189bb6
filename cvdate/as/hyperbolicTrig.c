/* Inverse hyperbolic functions by their logarithmic definitions:
 *   atanh(x) = 0.5 ln((1 + x) / (1 - x))   (infinite at +-1)
 *   asinh(x) = ln(x + sqrt(x x + 1))
 *   acosh(x) = ln(x + sqrt(x x - 1))        (NaN below 1)
 * Out-of-domain arguments give what log and sqrt give. */
#include "hyperbolicTrig.h"

double atanh(double x) { return 0.5 * log((1. + x) / (1. - x)); }
double asinh(double x) { return log(x + sqrt(x * x + 1.)); }
double acosh(double x) { return log(x + sqrt(x * x - 1.)); }
