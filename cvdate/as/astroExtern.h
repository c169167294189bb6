/* Operations of the astronomy library that other units provide: calendar
 * normalisation, clock, character scanning, buffers and the error handler.
 * Declared here so that the units of this directory compile on their own. */
#pragma once

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Carries excess fields of a civil time record (full-year convention) into
 * the larger ones; 0 on success. */
int tr_tm(struct tm *T);
/* Unix time to civil time record. */
int tr_itm(long t, struct tm *T);
/* Civil time record to Unix time; negative when it cannot be converted. */
int tr_tmi(struct tm *T, long *t);
/* The current Unix time. */
long oshtime(void);

/* Character classes: 1 upper, 2 lower, 4 digit, 8 blank, 16 punctuation. */
extern unsigned char main_ascii[256];
int oscspan(const unsigned char *text, int length, unsigned char mask, const unsigned char *table);
int oscfill(char *buffer, int length, int ch);
int osccomp(const char *a, const char *b, int n);
int oscopy(char *dest, const char *src, int n);

/* Grows buf to at least size bytes; returns it, possibly moved. */
char *osmmexp(char *buf, int size);
/* Hands one terminated text to the error handler. */
int eh_put1(const char *text);

/* FK5 J2000.0 equatorial to galactic, and galactic to supergalactic. */
extern double gal_2000[3][3];
extern double supergal[3][3];
/* R = equatorial of the equinox (Julian year) to ecliptic of that equinox. */
int ecl_R(double R[3][3], double equinox);

#ifdef __cplusplus
}
#endif
