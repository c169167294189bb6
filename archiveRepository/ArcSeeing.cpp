/*
 * Converts seeing measurements to the scaled integers of the table and builds the column and value
 * part of their INSERT, skipping fields that were not set. The setters differ mainly in their
 * factor, which fixes the precision a column keeps.
 */
#include "ArcSeeing.h"

#include "ArcTime.h"

using ArcAmbiField::encode;

void ArcSeeing::AMBI_DATE(const ZelCString& date) {
  date_ = static_cast<int32_t>(stringToUnixTime80(date));
}
void ArcSeeing::AMBI_INTERVAL(double v) { interval_ = encode(v, 1); }
// 0.85 is stored as 85.
void ArcSeeing::AMBI_FWHM(double v) { fwhm_ = encode(v, 100); }
// Degrees to milliarcseconds.
void ArcSeeing::AMBI_DIMM_RA(double v) { ra_ = encode(v, 3600000); }
// Same factor as the right ascension: -29.25 becomes -105300000.
void ArcSeeing::AMBI_DIMM_DEC(double v) { dec_ = encode(v, 3600000); }
void ArcSeeing::AMBI_DIMM_AIRMASS(double v) { airmass_ = encode(v, 100); }
// 0.0025 becomes 2500; with a factor of 100 it would round to 0.
void ArcSeeing::AMBI_TAU(double v) { tau_ = encode(v, 1000000); }
void ArcSeeing::AMBI_RFL(double v) { rfl_ = encode(v, 100000); }
void ArcSeeing::AMBI_TET(double v) { tet_ = encode(v, 100); }

ZelCString ArcSeeing::getSQLInsertData() const {
  return ArcAmbiField::insertData(date_, {{"interval", interval_},
                                          {"fwhm", fwhm_},
                                          {"ra", ra_},
                                          {"dec", dec_},
                                          {"airmass", airmass_},
                                          {"tau", tau_},
                                          {"rfl", rfl_},
                                          {"tet", tet_}});
}
