/* Angle pairs (degrees), unit vectors, 3x3 rotation matrices. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int tr_ou(const double o[2], double u[3]);
/* A null vector sets o[0] to 0 but leaves o[1] as it was. */
int tr_uo(const double u[3], double o[2]);
int tr_uu(const double u1[3], double u2[3], double R[3][3]);
int tr_uu1(const double u1[3], double u2[3], double R[3][3]);
int tr_RR(double A[3][3], double B[3][3], double R[3][3]);
int tr_RR1(double A[3][3], double B[3][3], double R[3][3]);
int tr_oo(const double o[2], double o2[2], double R[3][3]);
int tr_oo1(const double o[2], double o2[2], double R[3][3]);
/* Nothing is normalised, so u must have unit length for R to be a rotation; u = (0, 0, 1) gives
   north row (-1, 0, 0). */
int tr_uR(const double u[3], double R[3][3]);
int tr_oR(const double o[2], double R[3][3]);
int tr_Euler(const double a[3], double R[3][3]);

#ifdef __cplusplus
}
#endif
