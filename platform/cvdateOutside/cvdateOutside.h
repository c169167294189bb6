/* Stand-in of the astronomy library's units outside the system: character
 * classes and scanners, civil-time records and clock, buffer growth, error
 * handler, trace monitor, integer picture editor and the operating-system
 * globals. The operations themselves are declared where the system's units
 * use them (astroExtern.h, tcExtern.h, osExtern.h); this header declares the
 * stand-in's own controls, for tests. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* oshtime() answers t from now on, until cvdateOutsideFreeClock(). */
void cvdateOutsideFixClock(long t);
void cvdateOutsideFreeClock(void);

/* Every text the error handler receives goes to sink (null: standard error). */
typedef void (*CvdateOutsideReportSink)(const char *text, void *context);
void cvdateOutsideSetReportSink(CvdateOutsideReportSink sink, void *context);

/* Every call of the integer picture editor is shown to trace (null: none). */
typedef void (*CvdateOutsidePictureTrace)(const char *pic, long n, void *context);
void cvdateOutsideTracePictures(CvdateOutsidePictureTrace trace, void *context);

/* How many times osmmexp has allocated or moved a buffer. */
long cvdateOutsideBufferGrowths(void);

#ifdef __cplusplus
}
#endif
