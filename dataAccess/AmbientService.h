// Mean seeing at an observatory site during an exposure, from the site's seeing table
// in the ambient database.
#pragma once

#include <string>

#include "SeeingDAOSyb.h"
#include "ServiceConnectionSyb.h"

class AmbientService {
 public:
  // Any other value reads the first site's table.
  enum ObservationSite { VELCORA = 0, MORVENT = 1 };

  AmbientService(const std::string& connAlias, ObservationSite observationSite);
  AmbientService(const std::string& dbServer, const std::string& dbUser,
                 const std::string& dbPasswd, const std::string& dbName,
                 ObservationSite observationSite);

  // 0 with rmeanSeeing in arcseconds; -1 (rmeanSeeing unchanged) on any failure,
  // no valid row in the window included. Exposures shorter than 120 s are judged on
  // the last 120 s up to their end.
  int findMeanSeeingByDate(double mjdStart, double expTime, double& rmeanSeeing) const;

  static std::string seeingTableOf(ObservationSite observationSite);

 private:
  SeeingDAOSyb seeingDAO_;
  // Acquired only inside findMeanSeeingByDate (through const, as the pool lends it).
  mutable ServiceConnectionSyb dsConnection_;
};
