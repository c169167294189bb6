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
#include "precessionCache.h"

static struct precessionCache cache = {2000., 2000., {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, prej_R};

int prej_R(double R[3][3], double eq0, double eq1)
{
    double T = (eq0 - 2000.) / 100., t = (eq1 - eq0) / 100.;
    double w = 2306.2181 + 1.39656 * T - 0.000139 * T * T;
    double zeta = (w + (0.30188 - 0.000344 * T + 0.017998 * t) * t) * t;
    double z = (w + (1.09468 + 0.000066 * T + 0.018203 * t) * t) * t;
    double theta =
        (2004.3109 - 0.85330 * T - 0.000217 * T * T - (0.42665 + 0.000217 * T + 0.041833 * t) * t) *
        t;
    return prec_R(R, zeta, z, theta);
}

int prej_u(const double u0[3], double u1[3], double eq0, double eq1)
{
    return prec_u(&cache, u0, u1, eq0, eq1);
}

int prej_q(const double q0[2], double q1[2], double eq0, double eq1)
{
    return prec_q(&cache, q0, q1, eq0, eq1);
}
