/* Unix time, Julian Date and civil time record conversions.
 * Civil records: tm_year is the full astronomical year, tm_mon 0..11,
 * proleptic Gregorian calendar. */
#pragma once

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

double itojd(long t);
int tr_jdi(double jd, long *t);
int tr_jdtm(double jd, struct tm *T);
double tmtojd(struct tm *T);

#ifdef __cplusplus
}
#endif
