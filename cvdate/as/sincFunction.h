/* sin(x)/x and asin(x)/x with series near zero. */
#ifndef CVDATE_AS_SINCFUNCTION_H
#define CVDATE_AS_SINCFUNCTION_H

#ifdef __cplusplus
extern "C" {
#endif

double sinc(double x);
double asinc(double x);

#ifdef __cplusplus
}
#endif
#endif
