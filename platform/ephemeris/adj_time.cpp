// adj_time: hour angle into the principal range.
//
// Given:  hours  an hour angle or time difference, hours
// Return: the same angle in [-12, +12] hours (whole days of 24 hours removed)
// Accuracy: rounding only.
// Source: none needed; the range of hour angles used with altit.
#include <cmath>

#include "ephemeris.h"

double adj_time(double hours) {
  double h = std::fmod(hours, 24.0);
  if (h > 12.0)
    h -= 24.0;
  else if (h < -12.0)
    h += 24.0;
  return h;
}
