/* FK4 (B1950.0) to FK5 (J2000.0) and back, position and proper motion.
 *
 * fk4_5s(sb, sj)  sj.u, sj.ud = FK5 J2000.0 of the FK4 B1950.0 record sb
 *                 (u unit vector, ud radians per year); sj may be sb.
 * fk5_4s(sj, sb)  the inverse.
 * fk4_s0(sb)      sb.ud = FK4 motion of direction sb.u for a star fixed in FK5.
 * fk4_5q, fk5_4q, fk4_qv0  the same on angle pairs (degrees) and motion
 *                 triples (arcsec/yr: line of sight, east, north).
 * tr_sqv, tr_qvs  record <-> angle pair and motion triple.
 * All return 1. The angle forms share process-wide working storage.
 *
 * Algorithm: 6x6 matrix method of Standish (A&A 115, 20, 1982) as printed in
 * the Astronomical Almanac, with the E-terms of aberration removed on the FK4
 * side (Aoki et al., A&A 128, 263, 1983); velocities in arcsec per century. */
#include "besselianToJulian.h"
#include "rotationMatrix.h"
#include <math.h>

#define ARCSEC_PER_RAD 206264.80624709636
#define PMF 20626480.624709636 /* rad/yr -> arcsec/century */

static const double A[6] = {-1.62557e-6, -3.1919e-7, -1.3843e-7, 0.001244, -0.001579, -0.00066};

static const double EM[6][6] = {
    {0.9999256782, -0.0111820611, -0.0048579477, 2.42395018e-06, -2.710663e-08, -1.177656e-08},
    {0.011182061, 0.9999374784, -2.71765e-05, 2.710663e-08, 2.42397878e-06, -6.587e-11},
    {0.0048579479, -2.71474e-05, 0.9999881997, 1.177656e-08, -6.582e-11, 2.42410173e-06},
    {-0.000551, -0.238565, 0.435739, 0.99994704, -0.01118251, -0.00485767},
    {0.238514, -0.002667, -0.008541, 0.01118251, 0.99995883, -2.718e-05},
    {-0.435623, 0.012254, 0.002117, 0.00485767, -2.714e-05, 1.00000956}};

static const double EM1[6][6] = {
    {0.9999256795, 0.0111814829, 0.0048590038, -2.4238984e-06, -2.710545e-08, -1.177742e-08},
    {-0.0111814828, 0.9999374849, -2.71771e-05, 2.710545e-08, -2.42392702e-06, 6.585e-11},
    {-0.004859004, -2.71558e-05, 0.9999881946, 1.177742e-08, 6.585e-11, -2.42404995e-06},
    {-0.00055, 0.238509, -0.435613, 0.99990432, 0.01118145, 0.00485852},
    {-0.238559, -0.002668, 0.012254, -0.01118145, 0.99991613, -2.717e-05},
    {0.43573, -0.008541, 0.002116, -0.00485852, -2.716e-05, 0.99996684}};

static struct spos work;   /* working record of the angle forms */
static double frame[3][3]; /* local frame of tr_sqv / tr_qvs */

static double dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void apply6(const double M[6][6], const double in[6], double out[6])
{
    for (int i = 0; i < 6; i++) {
        out[i] = 0.;
        for (int k = 0; k < 6; k++) out[i] += M[i][k] * in[k];
    }
}

static void normalise6(double v[6])
{
    double n = sqrt(dot3(v, v));
    for (int i = 0; i < 6; i++) v[i] /= n;
}

int fk4_5s(const struct spos *sb, struct spos *sj)
{
    double p[6], V[6], w, wd;
    const double *r = sb->u;
    w = dot3(r, A);
    wd = dot3(r, A + 3);
    for (int i = 0; i < 3; i++) {
        p[i] = r[i] - A[i] + w * r[i];
        p[i + 3] = sb->ud[i] * PMF - A[i + 3] + wd * r[i];
    }
    apply6(EM, p, V);
    normalise6(V);
    for (int i = 0; i < 3; i++) {
        sj->u[i] = V[i];
        sj->ud[i] = V[i + 3] / PMF;
    }
    return 1;
}

int fk5_4s(const struct spos *sj, struct spos *sb)
{
    double p[6], V[6], w, wd;
    for (int i = 0; i < 3; i++) {
        p[i] = sj->u[i];
        p[i + 3] = sj->ud[i] * PMF;
    }
    apply6(EM1, p, V);
    normalise6(V);
    w = dot3(V, A);
    wd = dot3(V, A + 3);
    for (int i = 0; i < 3; i++) {
        V[i + 3] = V[i + 3] - wd * V[i] + A[i + 3];
        V[i] = V[i] - w * V[i] + A[i];
    }
    normalise6(V);
    for (int i = 0; i < 3; i++) {
        sb->u[i] = V[i];
        sb->ud[i] = V[i + 3] / PMF;
    }
    return 1;
}

int fk4_s0(struct spos *sb)
{
    double p[3], V[6], wd;
    for (int i = 0; i < 3; i++)
        p[i] = EM[i][0] * sb->u[0] + EM[i][1] * sb->u[1] + EM[i][2] * sb->u[2];
    for (int i = 0; i < 6; i++) V[i] = EM1[i][0] * p[0] + EM1[i][1] * p[1] + EM1[i][2] * p[2];
    wd = dot3(V, A + 3);
    for (int i = 0; i < 3; i++) sb->ud[i] = (V[i + 3] - wd * V[i] + A[i + 3]) / PMF;
    return 1;
}

int tr_sqv(const struct spos *s, double q[2], double v[3])
{
    tr_uR(s->u, frame);
    tr_uo(s->u, q);
    tr_uu(s->ud, v, frame);
    for (int i = 0; i < 3; i++) v[i] *= ARCSEC_PER_RAD;
    return 1;
}

int tr_qvs(const double q[2], const double v[3], struct spos *s)
{
    tr_oR(q, frame);
    for (int i = 0; i < 3; i++) s->u[i] = frame[0][i];
    tr_uu1(v, s->ud, frame);
    for (int i = 0; i < 3; i++) s->ud[i] /= ARCSEC_PER_RAD;
    return 1;
}

int fk4_5q(const double qb[2], const double vb[3], double qj[2], double vj[3])
{
    tr_qvs(qb, vb, &work);
    fk4_5s(&work, &work);
    return tr_sqv(&work, qj, vj);
}

int fk5_4q(const double qj[2], const double vj[3], double qb[2], double vb[3])
{
    tr_qvs(qj, vj, &work);
    fk5_4s(&work, &work);
    return tr_sqv(&work, qb, vb);
}

int fk4_qv0(const double qb[2], double vb[3])
{
    double scratch[2];
    tr_ou(qb, work.u);
    fk4_s0(&work);
    return tr_sqv(&work, scratch, vb);
}
