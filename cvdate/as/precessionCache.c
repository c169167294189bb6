/* Precession of unit vectors and angle pairs through a cached matrix.
 *
 * prec_u(cache, u0, u1, eq0, eq1)   u1 = u0 precessed from equinox eq0 to eq1
 *                                   (u1 may be u0); the matrix is rebuilt with
 *                                   cache->matrix only for a new equinox pair.
 * prec_q(cache, q0, q1, eq0, eq1)   same on angle pairs in degrees; 0 for a
 *                                   null vector.
 * Both return 1 otherwise; equal equinoxes copy the input.
 * prec_R(R, zeta, z, theta)         R of the angles in arcseconds, as tr_Euler. */
#include "precessionCache.h"
#include "rotationMatrix.h"
#include <string.h>

int prec_R(double R[3][3], double zeta, double z, double theta)
{
    double a[3];
    a[0] = z / 3600.;
    a[1] = theta / 3600.;
    a[2] = zeta / 3600.;
    return tr_Euler(a, R);
}

int prec_u(struct precessionCache *cache, const double u0[3], double u1[3], double eq0, double eq1)
{
    if (eq0 == eq1) {
        memmove(u1, u0, 3 * sizeof(double));
        return 1;
    }
    if (eq0 != cache->eq0 || eq1 != cache->eq1) {
        cache->eq0 = eq0;
        cache->eq1 = eq1;
        cache->matrix(cache->R, eq0, eq1);
    }
    return tr_uu(u0, u1, cache->R);
}

int prec_q(struct precessionCache *cache, const double q0[2], double q1[2], double eq0, double eq1)
{
    double u[3];
    if (eq0 == eq1) {
        q1[0] = q0[0];
        q1[1] = q0[1];
        return 1;
    }
    tr_ou(q0, u);
    prec_u(cache, u, u, eq0, eq1);
    return tr_uo(u, q1);
}
