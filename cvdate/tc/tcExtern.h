/* Operations of the astronomy library, beyond those of astroExtern.h, that
 * the text units use and other units provide: scanning, the integer picture
 * editor, the error handler's two-part message and the trace monitor. */
#pragma once

#include "astroExtern.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Leading characters (at most length) equal to ch. */
int oscskip(const unsigned char *text, int length, int ch);
/* Copies at most n bytes, stopping before the first byte equal to stop;
 * returns the number copied. */
int oscopuc(char *dest, const char *src, int n, int stop);
/* Writes the long n by the picture piece pic at dest; returns the number of
 * characters written (an escape pair gives one). */
int ed_pic(char *dest, const char *pic, long n);
/* Hands prefix + the first length bytes of text to the error handler. */
int eh_ed_str2(const char *prefix, const char *text, int length);
/* Trace monitor: entry and exit of a routine at a level. */
int pm_enter(int level, const char *name);
int pm_iexit(int level, int value);

#ifdef __cplusplus
}
#endif
