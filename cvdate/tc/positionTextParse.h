/* Angles and position pairs (degrees) from a text of given length. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int tr_aq(const char *str, int len, double coo[2]);
int tr_ao(const char *str, int len, double coo[2]);
int tr_aoq(const char *str, int len, double coo[2], int flag);
int tr_ao0(const char *str, int len, double *g1);

#ifdef __cplusplus
}
#endif
