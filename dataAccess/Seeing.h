// One row of a site's seeing table, every column as stored.
#pragma once

class Seeing {
 public:
  Seeing() = default;
  Seeing(int startDate, int interval, int fwhm, int ra, int dec, int airmass, int tau, int rfl,
         int tet);

  // Negated whole seconds since 1980-01-01 00:00:00: later measurements are smaller.
  int startDate() const { return startDate_; }
  int interval() const { return interval_; }
  // Hundredths of an arcsecond; 255 marks an invalid measurement.
  int fwhm() const { return fwhm_; }
  int ra() const { return ra_; }
  int dec() const { return dec_; }
  int airmass() const { return airmass_; }
  int tau() const { return tau_; }
  int rfl() const { return rfl_; }
  int tet() const { return tet_; }

 private:
  int startDate_ = 0;
  int interval_ = 0;
  int fwhm_ = 0;
  int ra_ = 0;
  int dec_ = 0;
  int airmass_ = 0;
  int tau_ = 0;
  int rfl_ = 0;
  int tet_ = 0;
};
