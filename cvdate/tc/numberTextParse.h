/* Decimal numbers from a text of given length; errors through trerror. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int tr_af(const char *str, int len, double *value);
int tr_af1(const char *str, int len, double values[], int n);
int tr_afn(const char *str, int len, double values[], int n);

#ifdef __cplusplus
}
#endif
