/* Precession between Besselian equinoxes (years, 1950.0 = B1950.0).
 *
 * preb_R(R, eq0, eq1)   R = matrix taking a unit vector of equinox eq0 to eq1.
 * preb_u(u0, u1, ...)   u1 = u0 precessed (u1 may be u0); caches the matrix
 *                       of the last equinox pair (process-wide, one thread).
 * preb_q(q0, q1, ...)   same on angle pairs in degrees; 0 for a null vector.
 * All return 1 otherwise.
 *
 * Algorithm: Newcomb's angles in Andoyer's polynomial form, time in tropical
 * millennia from 1900 (Explanatory Supplement to the Astronomical Ephemeris,
 * 1961), matrix Rz(z) Ry(-theta) Rz(zeta). */
#include "besselianPrecession.h"
#include "precessionCache.h"

static struct precessionCache cache = {1900., 1900., {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, preb_R};

int preb_R(double R[3][3], double eq0, double eq1)
{
    double T = (eq0 - 1900.) / 1000., t = (eq1 - eq0) / 1000.;
    double w = 23042.53 + 139.73 * T + 0.06 * T * T;
    double zeta = (w + (30.23 - 0.27 * T + 18.00 * t) * t) * t;
    double z = zeta + (79.27 + 0.66 * T + 0.32 * t) * t * t;
    double theta = (20046.85 - 85.33 * T - 0.37 * T * T - (42.67 + 0.37 * T + 41.80 * t) * t) * t;
    return prec_R(R, zeta, z, theta);
}

int preb_u(const double u0[3], double u1[3], double eq0, double eq1)
{
    return prec_u(&cache, u0, u1, eq0, eq1);
}

int preb_q(const double q0[2], double q1[2], double eq0, double eq1)
{
    return prec_q(&cache, q0, q1, eq0, eq1);
}
