/*
 * Builds one select that joins the constraint-set table to the observation-block table and turns
 * each row into a ConstraintSet. Both the select list and the later column lookup go through
 * qualified(), so the two agree on the name of a column. The query itself, its column index and
 * the row loop are left to daoSupport::selectEach.
 */
#include "ConstraintSetDAOSyb.h"

#include <map>

#include "DaoSupport.h"
#include "ServiceConnectionSyb.h"
#include "ZelLog.h"

// CS_ID_FIELD names the join column in both tables; the other names are used for the
// constraint-set table alone.
const std::string ConstraintSetDAOSyb::CS_ID_FIELD = "cs_id";
const std::string ConstraintSetDAOSyb::USER_ID_FIELD = "user_id";
const std::string ConstraintSetDAOSyb::ITEM_NAME_FIELD = "item_name";
const std::string ConstraintSetDAOSyb::ITEM_DESCRIPTION_FIELD = "item_description";
const std::string ConstraintSetDAOSyb::SEEING_FIELD = "seeing";
const std::string ConstraintSetDAOSyb::SKY_TRANSPARENCY_FIELD = "sky_transparency";
const std::string ConstraintSetDAOSyb::AIR_MASS_FIELD = "airmass";
const std::string ConstraintSetDAOSyb::FLI_FIELD = "fli";
const std::string ConstraintSetDAOSyb::MOON_DISTANCE_FIELD = "moon_distance";
const std::string ConstraintSetDAOSyb::LOCAL_STORAGE_ID_FIELD = "local_storage_id";
const std::string ConstraintSetDAOSyb::STREHL_RATIO_FIELD = "strehl_ratio";
const std::string ConstraintSetDAOSyb::BASELINE_ID_FIELD = "baseline_id";

ConstraintSetDAOSyb::ConstraintSetDAOSyb(const std::string& constraintSetTable,
                                         const std::string& observationBlockTable)
    : constraintSetTable_(constraintSetTable), obsBlockTable_(observationBlockTable) {}

// With a table "t", "fli" becomes "t.fli". That text is also the key searched in the column index,
// so a select item written in another form would not be found and its value would quietly become 0
// or empty.
std::string ConstraintSetDAOSyb::qualified(const std::string& column) const {
  return constraintSetTable_ + "." + column;
}

int ConstraintSetDAOSyb::findByObsId(int obsId, std::vector<ConstraintSet>& rconstraintSets,
                                     const ServiceConnectionSyb& rconnectionHandle) const {
  // The order here is free because values are fetched by name, but a column read in the row
  // handler below must be listed.
  const std::string columns[] = {
      CS_ID_FIELD,         USER_ID_FIELD,          ITEM_NAME_FIELD,    ITEM_DESCRIPTION_FIELD,
      SEEING_FIELD,        SKY_TRANSPARENCY_FIELD, AIR_MASS_FIELD,     FLI_FIELD,
      MOON_DISTANCE_FIELD, LOCAL_STORAGE_ID_FIELD, STREHL_RATIO_FIELD, BASELINE_ID_FIELD};
  std::string sql = "select ";
  for (size_t i = 0; i < sizeof columns / sizeof columns[0]; ++i) {
    if (i) sql += ",";
    sql += qualified(columns[i]);
  }
  sql += " from " + constraintSetTable_ + "," + obsBlockTable_ + " ";
  // The id is an int and needs no quoting. The table names go into the text as the constructor
  // received them.
  sql += "where " + obsBlockTable_ + ".ob_id=" + std::to_string(obsId) + " AND " + obsBlockTable_ +
         "." + CS_ID_FIELD + "=" + constraintSetTable_ + "." + CS_ID_FIELD;

  using namespace daoSupport;
  const int count = selectEach(
      rconnectionHandle, sql, [&](SybaseResultSet& rs, const std::map<std::string, int>& index) {
        auto col = [&](const std::string& column) { return columnOf(index, qualified(column)); };
        // The arguments follow the constructor's order, not the select list's. A NULL column
        // arrives as 0, 0.0 or an empty string, so it cannot be told apart from a stored zero.
        rconstraintSets.emplace_back(static_cast<int>(longOrZero(rs, col(CS_ID_FIELD))),
                                     static_cast<int>(longOrZero(rs, col(USER_ID_FIELD))),
                                     stringOrEmpty(rs, col(ITEM_NAME_FIELD)),
                                     stringOrEmpty(rs, col(ITEM_DESCRIPTION_FIELD)),
                                     static_cast<float>(doubleOrZero(rs, col(SEEING_FIELD))),
                                     stringOrEmpty(rs, col(SKY_TRANSPARENCY_FIELD)),
                                     static_cast<float>(doubleOrZero(rs, col(AIR_MASS_FIELD))),
                                     static_cast<float>(doubleOrZero(rs, col(FLI_FIELD))),
                                     static_cast<int>(longOrZero(rs, col(MOON_DISTANCE_FIELD))),
                                     stringOrEmpty(rs, col(LOCAL_STORAGE_ID_FIELD)),
                                     static_cast<float>(doubleOrZero(rs, col(STREHL_RATIO_FIELD))),
                                     static_cast<int>(longOrZero(rs, col(BASELINE_ID_FIELD))));
      });
  // selectEach has logged the failure and called the handler for no row, so the caller's vector is
  // unchanged here. A block without constraint sets gives 0 instead.
  if (count < 0) return -1;
  const std::string id = std::to_string(obsId);
  ZEL_LOG_DEBUG("%d constraint set where retrieved for %s", count, id.c_str());
  return count;
}
