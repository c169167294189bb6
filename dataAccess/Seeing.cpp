/*
 * Keeps the nine column values just as given, with no range check and no conversion of units.
 */
#include "Seeing.h"

Seeing::Seeing(int startDate, int interval, int fwhm, int ra, int dec, int airmass, int tau,
               int rfl, int tet)
    : startDate_(startDate),
      interval_(interval),
      fwhm_(fwhm),
      ra_(ra),
      dec_(dec),
      airmass_(airmass),
      tau_(tau),
      rfl_(rfl),
      tet_(tet) {}
