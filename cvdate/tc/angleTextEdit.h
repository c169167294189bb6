/* Position pairs (degrees) as decimal or sexagesimal text. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int ed_o1(char *dest, const double coo[2], int P, int op);
int ed_o(char *dest, const double coo[2], int P);
int ed_q1(char *dest, const double coo[2], int P, int op);
int ed_q(char *dest, const double coo[2], int P);

#ifdef __cplusplus
}
#endif
