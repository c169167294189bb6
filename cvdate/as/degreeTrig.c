/* Trigonometric functions in degrees.
 *
 * sind, cosd, tand: given an angle x in degrees, return its sine, cosine,
 *   tangent. The argument is reduced to a fraction of a turn and folded into
 *   the first octant, so exact multiples of 90 degrees give exact 0 and +-1;
 *   tand of an odd multiple of 90 returns +-1.7e38.
 * asind, acosd, atand: return the arc functions in degrees.
 * atan2d(x, y): the angle whose tangent is x / y, in degrees, quadrant of
 *   the point (y, x) (x is the ordinate). */
#include "degreeTrig.h"
#include <math.h>

#define DEG 57.295779513082323
#define D2PI 6.2831853071795862
#define DPI 3.1415926535897931

static double turnFraction(double x, double period)
{
    double ip;
    return modf(fabs(x) / period, &ip);
}

double sind(double x)
{
    int negative = x < 0;
    double f = turnFraction(x, 360.), v;
    if (f > 0.5) {
        f = 1. - f;
        negative = !negative;
    }
    if (f > 0.25) f = 0.5 - f;
    v = (f > 0.125) ? cos((0.25 - f) * D2PI) : sin(f * D2PI);
    return negative ? -v : v;
}

double cosd(double x)
{
    int negative = 0;
    double f = turnFraction(x, 360.), v;
    if (f > 0.5) f = 1. - f;
    if (f > 0.25) {
        f = 0.5 - f;
        negative = 1;
    }
    v = (f > 0.125) ? sin((0.25 - f) * D2PI) : cos(f * D2PI);
    return negative ? -v : v;
}

double tand(double x)
{
    double f = turnFraction(x, 180.), t;
    if (f == 0.5) return x > 0 ? 1.7e38 : -1.7e38;
    t = tan(f * DPI);
    return x > 0 ? t : -t;
}

double asind(double x) { return asin(x) * DEG; }
double acosd(double x) { return acos(x) * DEG; }
double atand(double x) { return atan(x) * DEG; }
double atan2d(double x, double y) { return atan2(x, y) * DEG; }
