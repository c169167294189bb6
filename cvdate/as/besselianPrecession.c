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
#include "rotationMatrix.h"
#include <string.h>

static double cacheEq0 = 1900., cacheEq1 = 1900.;
static double cacheR[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

int preb_R(double R[3][3], double eq0, double eq1)
{
    double T = (eq0 - 1900.) / 1000., t = (eq1 - eq0) / 1000., a[3];
    double w = 23042.53 + 139.73 * T + 0.06 * T * T;
    double zeta = (w + (30.23 - 0.27 * T + 18.00 * t) * t) * t;
    double z = zeta + (79.27 + 0.66 * T + 0.32 * t) * t * t;
    double theta = (20046.85 - 85.33 * T - 0.37 * T * T - (42.67 + 0.37 * T + 41.80 * t) * t) * t;
    a[0] = z / 3600.;
    a[1] = theta / 3600.;
    a[2] = zeta / 3600.;
    return tr_Euler(a, R);
}

int preb_u(const double u0[3], double u1[3], double eq0, double eq1)
{
    if (eq0 == eq1) {
        memmove(u1, u0, 3 * sizeof(double));
        return 1;
    }
    if (eq0 != cacheEq0 || eq1 != cacheEq1) {
        cacheEq0 = eq0;
        cacheEq1 = eq1;
        preb_R(cacheR, eq0, eq1);
    }
    return tr_uu(u0, u1, cacheR);
}

int preb_q(const double q0[2], double q1[2], double eq0, double eq1)
{
    double u[3];
    if (eq0 == eq1) {
        q1[0] = q0[0];
        q1[1] = q0[1];
        return 1;
    }
    tr_ou(q0, u);
    preb_u(u, u, eq0, eq1);
    return tr_uo(u, q1);
}
