/* Precession between Besselian equinoxes (FK4), Newcomb angles. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int preb_R(double R[3][3], double eq0, double eq1);
int preb_u(const double u0[3], double u1[3], double eq0, double eq1);
int preb_q(const double q0[2], double q1[2], double eq0, double eq1);

#ifdef __cplusplus
}
#endif
