// The ambient repository: meteo and seeing rows of the observatory's two sites in the
// database ambient, and statistics over the seeing widths.
#pragma once
#include "ArcDbGen.h"
#include "ArcMeteo.h"
#include "ArcSeeing.h"
#include "ArcStatistics.h"
#include "ArcTime.h"

class ArcAmbiRep : public ArcDbGen {
 public:
  // Any value other than VELCORA selects the second site.
  enum MeteoSite { VELCORA = 0, MORVENT = 1 };

  explicit ArcAmbiRep(SybaseConnection& database);
  ArcAmbiRep(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer, ZelCString dbName);
  explicit ArcAmbiRep(ZelCString dbAlias);

  // Through dbSession, not the repository's own connection; 0, or 1 on failure.
  int insertMeteo(const ArcMeteo& meteo, SybaseConnection& dbSession, MeteoSite site);
  int insertSeeing(const ArcSeeing& seeing, SybaseConnection& dbSession, MeteoSite site);

  // Statistics of the valid widths (in the setter's unit) between two Modified Julian
  // Dates; a window with no value is widened a little. 0, or 1 on failure.
  int getSeeingStat(ArcStatistics& statisticValues, const MJD_DATE& fromDate,
                    const MJD_DATE& toDate, MeteoSite site);

  static const char* meteoTable(MeteoSite site);
  static const char* seeingTable(MeteoSite site);

 protected:
  // First column of every row, times scale: 0; -1 out of memory; -2 no value.
  int readStatistics(ArcStatistics& statisticValues, ZelCString& select, double scale);

 private:
  int insertRow(const ZelCString& sql, SybaseConnection& dbSession);
};
