/* sin(x)/x and asin(x)/x with series near zero. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

double sinc(double x);
double asinc(double x);

#ifdef __cplusplus
}
#endif
