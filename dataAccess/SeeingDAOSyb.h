// Reads the valid rows of one seeing table inside a time window.
#pragma once

#include <string>
#include <vector>

#include "Seeing.h"

class ServiceConnectionSyb;

class SeeingDAOSyb {
 public:
  static const std::string START_DATE_FIELD;
  static const std::string INTERVAL_FIELD;
  static const std::string FWHM_FIELD;
  static const std::string RA_FIELD;
  static const std::string DEC_FIELD;
  static const std::string AIR_MASS_FIELD;
  static const std::string TAU_FIELD;
  static const std::string RFL_FIELD;
  static const std::string TET_DISTANCE_FIELD;

  SeeingDAOSyb() = default;
  explicit SeeingDAOSyb(const std::string& seeingTable);

  // Appends the rows measured between the two modified Julian dates whose fwhm is
  // valid; the number appended, or -1.
  int findByDate(double fromMjdDate, double toMjdDate, std::vector<Seeing>& rseeings,
                 const ServiceConnectionSyb& rconnectionHandle) const;

  const std::string& seeingTable() const { return seeingTable_; }

  // Whole seconds from 1980-01-01 00:00:00 to the date, rounded to the nearest second.
  static long long secondsSince1980(double mjdDate);

 private:
  std::string seeingTable_;
};
