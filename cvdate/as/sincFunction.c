/* sinc(x) = sin(x)/x and asinc(x) = asin(x)/x, x in radians; both even.
 * For |x| <= 0.001 the Taylor series to the x^4 term is used (error below
 * 1e-19), which avoids the 0/0 at the origin. */
#include "sincFunction.h"
#include <math.h>

double sinc(double x)
{
    double a = fabs(x), u;
    if (a <= 0.001) {
        u = a * a;
        return 1. - u * (1. - u / 20.) / 6.;
    }
    return sin(a) / a;
}

double asinc(double x)
{
    double a = fabs(x), u;
    if (a <= 0.001) {
        u = a * a;
        return 1. + u * (1. + 0.45 * u) / 6.;
    }
    return asin(a) / a;
}
