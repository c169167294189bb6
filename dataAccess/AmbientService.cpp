/*
 * Averages the seeing values recorded during an exposure. The site picks the table at
 * construction; a lookup turns the start date and exposure time into a window in days, reads its
 * rows over a connection held only for that call, and converts their mean to arcseconds.
 */
#include "AmbientService.h"

#include <vector>

#include "ZelLog.h"

namespace {
const double SECONDS_PER_DAY = 86400.0;
// Shorter exposures are judged on the last two minutes up to their end.
const double MIN_WINDOW_SECONDS = 120.0;
// 120 / 86400, the same two minutes in days.
const double MIN_WINDOW_DAYS = 0.001388888888888889;
// fwhm is stored in hundredths of an arcsecond.
const double FWHM_TO_ARCSEC = 0.01;
}  // namespace

std::string AmbientService::seeingTableOf(ObservationSite observationSite) {
  return observationSite == MORVENT ? "ambient..seeing_morvent" : "ambient..seeing_velcora";
}

AmbientService::AmbientService(const std::string& connAlias, ObservationSite observationSite)
    : seeingDAO_(seeingTableOf(observationSite)), dsConnection_(connAlias) {}

AmbientService::AmbientService(const std::string& dbServer, const std::string& dbUser,
                               const std::string& dbPasswd, const std::string& dbName,
                               ObservationSite observationSite)
    : seeingDAO_(seeingTableOf(observationSite)),
      dsConnection_(dbServer, dbUser, dbPasswd, dbName) {}

int AmbientService::findMeanSeeingByDate(double mjdStart, double expTime,
                                         double& rmeanSeeing) const {
  if (dsConnection_.acquire() != 0) {
    ZEL_LOG_ERROR("AmbientService::findMeanSeeingByDate.Could not acquire connection");
    return -1;
  }
  const double end = mjdStart + expTime / SECONDS_PER_DAY;
  // The short window is stretched backwards, not forwards: a 30 s exposure is judged from 90 s
  // before mjdStart to its end.
  const double start = expTime < MIN_WINDOW_SECONDS ? end - MIN_WINDOW_DAYS : mjdStart;
  std::vector<Seeing> seeings;
  const int count = seeingDAO_.findByDate(start, end, seeings, dsConnection_);
  // Stays -1 unless a mean is computed, so both failure branches below need only log.
  int result = -1;
  if (count < 0) {
    ZEL_LOG_ERROR("An error occured when fetching seeings between %f and %f", start, end);
  } else if (count == 0) {
    ZEL_LOG_ERROR("no seeings retrieved between %f and %f ", start, end);
  } else {
    ZEL_LOG_DEBUG(" %d seeings successfully retrieved between %f and %f", count, start, end);
    long long sum = 0;
    for (const Seeing& s : seeings) sum += s.fwhm();
    // Values of 80, 90 and 100 sum to 270, and 270 * (0.01 / 3) gives 0.9 arcseconds. The division
    // is reached only when count is above 0.
    rmeanSeeing = static_cast<double>(sum) * (FWHM_TO_ARCSEC / static_cast<double>(seeings.size()));
    ZEL_LOG_DEBUG("Mean value equal to %f between %f and %f", rmeanSeeing, start, end);
    result = 0;
  }
  // Reached by each outcome of the query, so an acquired connection is given back.
  dsConnection_.release();
  return result;
}
