/*
 * Looks up one block's night-log rows and turns each into a record appended to the caller's
 * vector. The block id is converted to text once, and that text serves both the query condition
 * and every record's obId. Results are found by column name, so the names in the select list and
 * in the lookups must stay the same.
 */
#include "Velc2NightObsDAOSyb.h"

#include <map>

#include "DaoSupport.h"
#include "ServiceConnectionSyb.h"
#include "SybUtils.h"
#include "ZelLog.h"

const std::string Velc2NightObsDAOSyb::REQUEST_ID_FIELD = "Request_ID";
const std::string Velc2NightObsDAOSyb::OB_ID_FIELD = "OB_ID";
const std::string Velc2NightObsDAOSyb::SKY_TRANSPARENCY_FIELD = "Sky_Transparency";
const std::string Velc2NightObsDAOSyb::TRANSPARENCY_FIELD = "Transparency";

Velc2NightObsDAOSyb::Velc2NightObsDAOSyb(const std::string& velc2NightObsTable)
    : velc2NightObsTable_(velc2NightObsTable) {}

int Velc2NightObsDAOSyb::findByObsId(int obsId, std::vector<Velc2NightObs>& rvelc2NightObs,
                                     const ServiceConnectionSyb& rconnectionHandle) const {
  const std::string id = std::to_string(obsId);
  // OB_ID is left out of the list because the condition fixes it. Rows that agree in the three
  // selected columns come back once.
  const std::string sql = "select distinct " + REQUEST_ID_FIELD + "," + SKY_TRANSPARENCY_FIELD +
                          "," + TRANSPARENCY_FIELD + " from " + velc2NightObsTable_ + " where " +
                          OB_ID_FIELD + "=" + SybUtils::quoteForSQL(id);
  using namespace daoSupport;
  const int count = selectEach(
      rconnectionHandle, sql, [&](SybaseResultSet& rs, const std::map<std::string, int>& index) {
        Velc2NightObs record;
        record.obId(id);
        record.requestId(stringOrEmpty(rs, columnOf(index, REQUEST_ID_FIELD)));
        record.skyTransparency(stringOrEmpty(rs, columnOf(index, SKY_TRANSPARENCY_FIELD)));
        record.transparency(static_cast<int>(longOrZero(rs, columnOf(index, TRANSPARENCY_FIELD))));
        rvelc2NightObs.push_back(record);
      });
  if (count < 0) return -1;
  ZEL_LOG_DEBUG("%d night observation records were retrieved for %d", count, obsId);
  return count;
}
