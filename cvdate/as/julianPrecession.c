/* Precession between Julian equinoxes (years, 2000.0 = J2000.0).
 *
 * prej_R(R, eq0, eq1)   R = matrix taking a unit vector of equinox eq0 to eq1.
 * prej_u(u0, u1, ...)   u1 = u0 precessed (u1 may be u0); caches the matrix
 *                       of the last equinox pair (process-wide, one thread).
 * prej_q(q0, q1, ...)   same on angle pairs in degrees; 0 for a null vector.
 * All return 1 otherwise.
 *
 * Algorithm: IAU 1976 angles zeta, z, theta (Lieske et al., A&A 58, 1, 1977),
 * matrix Rz(z) Ry(-theta) Rz(zeta). */
#include "julianPrecession.h"
#include "rotationMatrix.h"
#include <string.h>

static double cacheEq0 = 2000., cacheEq1 = 2000.;
static double cacheR[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

int prej_R(double R[3][3], double eq0, double eq1)
{
    double T = (eq0 - 2000.) / 100., t = (eq1 - eq0) / 100., a[3];
    double w = 2306.2181 + 1.39656 * T - 0.000139 * T * T;
    double zeta = (w + (0.30188 - 0.000344 * T + 0.017998 * t) * t) * t;
    double z = (w + (1.09468 + 0.000066 * T + 0.018203 * t) * t) * t;
    double theta =
        (2004.3109 - 0.85330 * T - 0.000217 * T * T - (0.42665 + 0.000217 * T + 0.041833 * t) * t) *
        t;
    a[0] = z / 3600.;
    a[1] = theta / 3600.;
    a[2] = zeta / 3600.;
    return tr_Euler(a, R);
}

int prej_u(const double u0[3], double u1[3], double eq0, double eq1)
{
    if (eq0 == eq1) {
        memmove(u1, u0, 3 * sizeof(double));
        return 1;
    }
    if (eq0 != cacheEq0 || eq1 != cacheEq1) {
        cacheEq0 = eq0;
        cacheEq1 = eq1;
        prej_R(cacheR, eq0, eq1);
    }
    return tr_uu(u0, u1, cacheR);
}

int prej_q(const double q0[2], double q1[2], double eq0, double eq1)
{
    double u[3];
    if (eq0 == eq1) {
        q1[0] = q0[0];
        q1[1] = q0[1];
        return 1;
    }
    tr_ou(q0, u);
    prej_u(u, u, eq0, eq1);
    return tr_uo(u, q1);
}
