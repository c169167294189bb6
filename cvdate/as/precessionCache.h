/* The matrix of the angles and the vector and angle-pair forms shared by the two
 * precession units, over the matrix of the last equinox pair that each unit caches. */
#pragma once

typedef int (*PrecessionMatrix)(double R[3][3], double eq0, double eq1);

/* One unit's cache: the equinox pair of R, and how a new R is built.
 * Process-wide in each unit, for one thread at a time. */
struct precessionCache {
    double eq0, eq1;
    double R[3][3];
    PrecessionMatrix matrix;
};

/* R = Rz(z) Ry(-theta) Rz(zeta) from the three angles in arcseconds. */
int prec_R(double R[3][3], double zeta, double z, double theta);

int prec_u(struct precessionCache *cache, const double u0[3], double u1[3], double eq0, double eq1);
int prec_q(struct precessionCache *cache, const double q0[2], double q1[2], double eq0, double eq1);
