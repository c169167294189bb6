/*
 * Turns a window of two modified Julian dates into a range of negated seconds, selects the valid
 * rows inside it and appends one Seeing per row to the caller's vector. A single array of column
 * names drives the select list, the lookup of each value and the order of the constructor
 * arguments, so these three stay in step. The object's only state is the table name, which goes
 * into the SQL unquoted.
 */
#include "SeeingDAOSyb.h"

#include <cmath>
#include <map>

#include "DaoSupport.h"
#include "ServiceConnectionSyb.h"
#include "ZelLog.h"
#include "dataAccessDef.h"

const std::string SeeingDAOSyb::START_DATE_FIELD = "start_date";
const std::string SeeingDAOSyb::INTERVAL_FIELD = "interval";
const std::string SeeingDAOSyb::FWHM_FIELD = "fwhm";
const std::string SeeingDAOSyb::RA_FIELD = "ra";
const std::string SeeingDAOSyb::DEC_FIELD = "dec";
const std::string SeeingDAOSyb::AIR_MASS_FIELD = "airmass";
const std::string SeeingDAOSyb::TAU_FIELD = "tau";
const std::string SeeingDAOSyb::RFL_FIELD = "rfl";
const std::string SeeingDAOSyb::TET_DISTANCE_FIELD = "tet";

namespace {
// Invalid measurements carry this width.
const int INVALID_FWHM = 255;
const double SECONDS_PER_DAY = 86400.0;
// Far beyond any date, well inside a 64-bit integer.
const double SECONDS_LIMIT = 1e15;
}  // namespace

SeeingDAOSyb::SeeingDAOSyb(const std::string& seeingTable) : seeingTable_(seeingTable) {}

// The added half second makes the truncating cast round to the nearest second for dates after the
// origin: MJD 44240.0 gives 86400.5 and so 86400.
long long SeeingDAOSyb::secondsSince1980(double mjdDate) {
  const double seconds = (mjdDate - dataAccessDef::MJD_1980) * SECONDS_PER_DAY + 0.5;
  // A NaN or infinite date becomes 0, the 1980 origin; it does not open the window at that end.
  if (!std::isfinite(seconds)) return 0;
  // Converting a double that does not fit the integer type is undefined, so the value is clamped
  // before the cast.
  return static_cast<long long>(std::fmax(-SECONDS_LIMIT, std::fmin(SECONDS_LIMIT, seconds)));
}

int SeeingDAOSyb::findByDate(double fromMjdDate, double toMjdDate, std::vector<Seeing>& rseeings,
                             const ServiceConnectionSyb& rconnectionHandle) const {
  // The order must match the parameters of Seeing's constructor, because v[i] is filled from
  // columns[i] and passed on by position.
  const std::string columns[] = {START_DATE_FIELD, INTERVAL_FIELD, FWHM_FIELD,
                                 RA_FIELD,         DEC_FIELD,      AIR_MASS_FIELD,
                                 TAU_FIELD,        RFL_FIELD,      TET_DISTANCE_FIELD};
  std::string sql = "select ";
  for (size_t i = 0; i < sizeof columns / sizeof columns[0]; ++i) {
    if (i) sql += ",";
    sql += columns[i];
  }
  // The table stores negated seconds: the window's end is the lower bound.
  const long long lower = -secondsSince1980(toMjdDate);
  // Negation swaps the ends: a window from 44240.0 to 44241.0 becomes between -172800 and -86400,
  // both ends included.
  const long long upper = -secondsSince1980(fromMjdDate);
  sql += " from " + seeingTable_ + " where " + START_DATE_FIELD + " between " +
         std::to_string(lower) + " AND " + std::to_string(upper) + " AND fwhm <> " +
         std::to_string(INVALID_FWHM) + " AND fwhm IS NOT NULL";

  const int count = daoSupport::selectEach(
      rconnectionHandle, sql, [&](SybaseResultSet& rs, const std::map<std::string, int>& index) {
        int v[9];
        for (int i = 0; i < 9; ++i) {
          v[i] =
              static_cast<int>(daoSupport::longOrZero(rs, daoSupport::columnOf(index, columns[i])));
        }
        rseeings.emplace_back(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      });
  if (count < 0) return -1;
  ZEL_LOG_DEBUG("%d seeings values where retrieved between %f and %f", count, fromMjdDate,
                toMjdDate);
  return count;
}
