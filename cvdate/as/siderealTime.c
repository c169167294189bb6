/* Sidereal time.
 *
 * uttogmst(t)     given Unix time t taken as UT1, returns Greenwich mean
 *                 sidereal time in seconds, 0..86399 (truncated).
 * uttolst(t, dl)  given t and the longitude dl in degrees, positive WEST,
 *                 returns local sidereal time in seconds (not wrapped:
 *                 may be negative or 86400 and beyond).
 *
 * Algorithm: IAU 1982 GMST expression (Aoki et al., A&A 105, 359, 1982),
 * evaluated at the instant itself. */
#include "siderealTime.h"
#include <math.h>

#define D2PI 6.2831853071795862
#define S2R 7.2722052166430395e-05 /* 2 pi / 86400 */

long uttogmst(long t)
{
    double mjd = (double)t / 86400. + 2440587.5 - 2400000.5;
    double tu = (mjd - 51544.5) / 36525.;
    double f = fmod(mjd, 1.);
    double g =
        (24110.54841 + tu * (8640184.812866 + tu * (0.093104 - 0.0000062 * tu))) * S2R + D2PI * f;
    g = fmod(g, D2PI);
    if (g < 0) g += D2PI;
    return (long)(g * 86400. / D2PI);
}

long uttolst(long t, double dl) { return uttogmst(t) - (long)(dl * 3600. / 15.); }
