/* Free-form date and time text to civil time record or Unix time. */
#pragma once

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

int tr_atm(const char *str, int len, struct tm *T);
int tr_at(const char *str, int len, long *t);

#ifdef __cplusplus
}
#endif
