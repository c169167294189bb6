/*
 * Writes ambient rows of two sites to their tables and computes statistics over stored seeing
 * widths. The inserts check the record, pick the table by site and share insertRow, which works on
 * the session passed in. The statistics run on the object's own connection: getSeeingStat builds
 * the query and readStatistics collects the values, and its return code decides whether the window
 * is widened and tried again.
 */
#include "ArcAmbiRep.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {
// Rows are read into room grown by this many values at a time.
constexpr size_t VALUE_CHUNK = 1000;
// Widening of an empty statistics window, per side, and the widest window tried.
constexpr long WIDEN_SECONDS = 120;
constexpr long MAX_WINDOW_SECONDS = 600;
}  // namespace

ArcAmbiRep::ArcAmbiRep(SybaseConnection& database) : ArcDbGen(database) {}

ArcAmbiRep::ArcAmbiRep(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer,
                       ZelCString dbName)
    : ArcDbGen(dbUser, dbPasswd, dbServer, dbName) {}

ArcAmbiRep::ArcAmbiRep(ZelCString dbAlias) : ArcDbGen(dbAlias) {}

const char* ArcAmbiRep::meteoTable(MeteoSite site) {
  // Any site other than VELCORA gets the morvent table.
  return site == VELCORA ? "ambient..meteo_velcora" : "ambient..meteo_morvent";
}

const char* ArcAmbiRep::seeingTable(MeteoSite site) {
  return site == VELCORA ? "ambient..seeing_velcora" : "ambient..seeing_morvent";
}

// Returns 0 for success and 1 for failure. A failure in a later result of the batch counts as well
// as one in the first.
int ArcAmbiRep::insertRow(const ZelCString& sql, SybaseConnection& dbSession) {
  SybaseResultSet rs = dbSession.execute(sql.data());
  bool ok = rs.commandSucceeded();
  while (ok && rs.hasResultSet()) {
    if (!rs.commandSucceeded()) ok = false;
  }
  return (!ok || dbErrorFlag_) ? 1 : 0;
}

int ArcAmbiRep::insertMeteo(const ArcMeteo& meteo, SybaseConnection& dbSession, MeteoSite site) {
  initError();
  if (meteo.date_ == 0) return 1;
  return insertRow(ZelCString("INSERT INTO ") + meteoTable(site) + " " + meteo.getSQLInsertData(),
                   dbSession);
}

int ArcAmbiRep::insertSeeing(const ArcSeeing& seeing, SybaseConnection& dbSession, MeteoSite site) {
  initError();
  // A seeing row without a width is worthless to its readers.
  if (seeing.date_ == 0 || seeing.fwhm_ == ArcAmbiField::UNSET) return 1;
  return insertRow(ZelCString("INSERT INTO ") + seeingTable(site) + " " + seeing.getSQLInsertData(),
                   dbSession);
}

int ArcAmbiRep::getSeeingStat(ArcStatistics& statisticValues, const MJD_DATE& fromDate,
                              const MJD_DATE& toDate, MeteoSite site) {
  initError();
  const char* table = seeingTable(site);
  // The scale is negated: the later date gives the smaller number.
  long f = MjdToUnixTime80(fromDate);
  long t = MjdToUnixTime80(toDate);
  // Only -2, no data, leads to another try; each one adds 240 seconds in all. An empty window of
  // 300 seconds is tried again at 540 and then given up, as 780 exceeds 600. The limit is checked
  // only after widening, so a longer window from the caller is still queried once.
  while (true) {
    ZelCString query = ZelCString("SELECT fwhm FROM ") + table + " WHERE start_date BETWEEN " +
                       std::to_string(t) + " AND " + std::to_string(f) +
                       " AND fwhm <> 255 AND fwhm IS NOT NULL";
    const int rc = readStatistics(statisticValues, query, 0.01);
    if (rc == 0) return dbErrorFlag_ ? 1 : 0;
    if (rc != -2) return 1;
    f += WIDEN_SECONDS;
    t -= WIDEN_SECONDS;
    if (f - t > MAX_WINDOW_SECONDS) return 1;
  }
}

int ArcAmbiRep::readStatistics(ArcStatistics& statisticValues, ZelCString& select, double scale) {
  std::vector<long> values;
  try {
    values.reserve(VALUE_CHUNK);
  } catch (const std::bad_alloc&) {
    setErrorMsg("Error using malloc()");
    return -1;
  }
  SybaseResultSet rs = myDbase_.execute(select.data());
  if (!rs.commandSucceeded()) {
    rs.releaseResults();
    setErrorMsg("No data found");
    return -2;
  }
  while (rs.hasResultSet()) {
    if (!rs.commandSucceeded()) break;
    while (rs.next()) {
      try {
        // Room grows in fixed steps, 1000, 2000 and so on, and a failed allocation becomes -1
        // instead of leaving the method as an exception.
        if (values.size() == values.capacity()) values.reserve(values.size() + VALUE_CHUNK);
        values.push_back(rs.getLongValue(1));
      } catch (const std::bad_alloc&) {
        rs.releaseResults();
        setErrorMsg("Error using realloc()");
        return -1;
      }
    }
  }
  rs.releaseResults();
  if (values.empty()) {
    setErrorMsg("No data found");
    return -2;
  }
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (long v : values) sum += static_cast<double>(v);
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  statisticValues.min_ = static_cast<double>(*lo) * scale;
  statisticValues.max_ = static_cast<double>(*hi) * scale;
  statisticValues.mean_ = sum * scale / n;
  double squares = 0;
  for (long v : values) {
    const double d = scale * static_cast<double>(v) - statisticValues.mean_;
    squares += d * d;
  }
  // Stored values 80, 90 and 100 at scale 0.01 give a mean of 0.9 and squares of 0.02, which
  // divided by 2 is 0.01. A single value skips the division, as n - 1 would be 0.
  statisticValues.stddev_ = values.size() >= 2 ? squares / (n - 1) : squares;
  statisticValues.rms_ = std::sqrt(statisticValues.stddev_);
  return 0;
}
