/* Free-form date and time text to civil time record or Unix time. */
#ifndef CVDATE_AS_DATETEXTPARSE_H
#define CVDATE_AS_DATETEXTPARSE_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

int tr_atm(const char *str, int len, struct tm *T);
int tr_at(const char *str, int len, long *t);

#ifdef __cplusplus
}
#endif
#endif
