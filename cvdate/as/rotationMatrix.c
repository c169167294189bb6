/* Vector layer of the coordinate conversions.
 *
 * o: (longitude, latitude) in degrees; u: unit vector
 *    (cos o1 cos o0, cos o1 sin o0, sin o1); R: row-major 3x3 matrix,
 *    "apply R" is the product R u.
 * tr_ou  o -> u.                     tr_uo  u -> o, 0 <= o0 < 360; returns 0
 *                                           for the null vector.
 * tr_uu  u2 = R u1.                  tr_uu1 u2 = transpose(R) u1.
 * tr_RR  B = R A.                    tr_RR1 B = transpose(R) A.
 * tr_oo  o2 = angles of R u(o).      tr_oo1 with transpose(R).
 * tr_uR, tr_oR  local frame: rows = direction, east, north; at a pole
 *        east is the second axis.
 * tr_Euler  R = Rz(a0) Ry(-a1) Rz(a2), angles in degrees (with
 *        (z, theta, zeta) the equatorial precession matrix, Lieske 1979).
 * Products go through a temporary, so outputs may alias inputs. */
#include "rotationMatrix.h"
#include "degreeTrig.h"
#include <math.h>
#include <string.h>

int tr_ou(const double o[2], double u[3])
{
    double cd = cosd(o[1]);
    u[0] = cd * cosd(o[0]);
    u[1] = cd * sind(o[0]);
    u[2] = sind(o[1]);
    return 1;
}

int tr_uo(const double u[3], double o[2])
{
    double r2 = u[0] * u[0] + u[1] * u[1];
    o[0] = 0.;
    if (r2 == 0.) {
        if (u[2] == 0.) return 0;
        o[1] = u[2] > 0 ? 90. : -90.;
        return 1;
    }
    o[1] = atand(u[2] / sqrt(r2));
    o[0] = atan2d(u[1], u[0]);
    if (o[0] < 0) o[0] += 360.;
    return 1;
}

static void applyMatrix(const double u1[3], double u2[3], double R[3][3], int transposed)
{
    double w[3];
    for (int i = 0; i < 3; i++) {
        w[i] = 0.;
        for (int k = 0; k < 3; k++) w[i] += (transposed ? R[k][i] : R[i][k]) * u1[k];
    }
    memcpy(u2, w, sizeof w);
}

int tr_uu(const double u1[3], double u2[3], double R[3][3])
{
    applyMatrix(u1, u2, R, 0);
    return 1;
}

int tr_uu1(const double u1[3], double u2[3], double R[3][3])
{
    applyMatrix(u1, u2, R, 1);
    return 1;
}

static void multiply(double A[3][3], double B[3][3], double R[3][3], int transposed)
{
    double w[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            w[i][j] = 0.;
            for (int k = 0; k < 3; k++) w[i][j] += (transposed ? R[k][i] : R[i][k]) * A[k][j];
        }
    memcpy(B, w, sizeof w);
}

int tr_RR(double A[3][3], double B[3][3], double R[3][3])
{
    multiply(A, B, R, 0);
    return 1;
}

int tr_RR1(double A[3][3], double B[3][3], double R[3][3])
{
    multiply(A, B, R, 1);
    return 1;
}

int tr_oo(const double o[2], double o2[2], double R[3][3])
{
    double u[3];
    tr_ou(o, u);
    tr_uu(u, u, R);
    return tr_uo(u, o2);
}

int tr_oo1(const double o[2], double o2[2], double R[3][3])
{
    double u[3];
    tr_ou(o, u);
    tr_uu1(u, u, R);
    return tr_uo(u, o2);
}

int tr_uR(const double u[3], double R[3][3])
{
    double r = hypot(u[0], u[1]);
    double u0 = u[0], u1 = u[1], u2 = u[2]; /* u may be a row of R */
    R[0][0] = u0;
    R[0][1] = u1;
    R[0][2] = u2;
    R[1][0] = 0.;
    R[1][1] = 1.;
    R[1][2] = 0.;
    R[2][2] = r;
    if (r != 0.) {
        R[1][0] = -u1 / r;
        R[1][1] = u0 / r;
    }
    R[2][0] = -u2 * R[1][1];
    R[2][1] = u2 * R[1][0];
    return 1;
}

int tr_oR(const double o[2], double R[3][3])
{
    double ca = cosd(o[0]), sa = sind(o[0]), cd = cosd(o[1]), sd = sind(o[1]);
    R[0][0] = cd * ca;
    R[0][1] = cd * sa;
    R[0][2] = sd;
    R[1][0] = -sa;
    R[1][1] = ca;
    R[1][2] = 0.;
    R[2][0] = -sd * ca;
    R[2][1] = -sd * sa;
    R[2][2] = cd;
    return 1;
}

int tr_Euler(const double a[3], double R[3][3])
{
    double c0 = cosd(a[0]), s0 = sind(a[0]), c1 = cosd(a[1]), s1 = sind(a[1]);
    double c2 = cosd(a[2]), s2 = sind(a[2]);
    R[0][0] = c0 * c1 * c2 - s0 * s2;
    R[0][1] = -c0 * c1 * s2 - s0 * c2;
    R[0][2] = -c0 * s1;
    R[1][0] = s0 * c1 * c2 + c0 * s2;
    R[1][1] = -s0 * c1 * s2 + c0 * c2;
    R[1][2] = -s0 * s1;
    R[2][0] = s1 * c2;
    R[2][1] = -s1 * s2;
    R[2][2] = c1;
    return 1;
}
