/* Inverse hyperbolic functions; the library's own definitions replace the
 * mathematics library's ones of the same names where this unit is linked. */
#pragma once

#include <math.h>
