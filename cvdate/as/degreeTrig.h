/* Trigonometry in degrees, exact at multiples of 90 degrees. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

double sind(double x);
double cosd(double x);
double tand(double x);
double asind(double x);
double acosd(double x);
double atand(double x);
double atan2d(double x, double y);

#ifdef __cplusplus
}
#endif
