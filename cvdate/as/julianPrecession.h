/* Precession between Julian equinoxes (FK5), IAU 1976 angles. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int prej_R(double R[3][3], double eq0, double eq1);
int prej_u(const double u0[3], double u1[3], double eq0, double eq1);
int prej_q(const double q0[2], double q1[2], double eq0, double eq1);

#ifdef __cplusplus
}
#endif
