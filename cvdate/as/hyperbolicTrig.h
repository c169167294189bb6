/* Inverse hyperbolic functions; the library's own definitions replace the
 * mathematics library's ones of the same names where this unit is linked. */
#ifndef CVDATE_AS_HYPERBOLICTRIG_H
#define CVDATE_AS_HYPERBOLICTRIG_H

#include <math.h>

#endif
