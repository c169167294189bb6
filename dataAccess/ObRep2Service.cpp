/*
 * Looks up the constraint set of one observation block over a connection acquired for that call
 * alone, and folds the DAO's row count into a three-way answer that tells one set from none and
 * from failure.
 */
#include "ObRep2Service.h"

#include "ServiceConnectionSyb.h"
#include "ZelLog.h"

// The constructor copies these into the DAO, so an instance with static lifetime in another source
// file could be built before they are initialised.
const std::string ObRep2Service::CONSTRAINT_SETS_TABLE = "obrep2..constraint_sets";
const std::string ObRep2Service::OBS_BLOCKS_TABLE = "obrep2..obs_blocks";

ObRep2Service::ObRep2Service(const std::string& connAlias)
    : connAlias_(connAlias), constraintSetDAO_(CONSTRAINT_SETS_TABLE, OBS_BLOCKS_TABLE) {}

int ObRep2Service::findConstraintSetByObsId(int obsId,
                                            std::vector<ConstraintSet>& rconstraintSets) const {
  ServiceConnectionSyb conn(connAlias_);
  if (conn.acquire() != 0) {
    ZEL_LOG_ERROR("ObRep2Service::findConstraintSetByObsId.Could not acquire connection");
    return -1;
  }
  const int n = constraintSetDAO_.findByObsId(obsId, rconstraintSets, conn);
  // Each branch sets result instead of returning, so that the single release below serves all
  // outcomes.
  int result;
  if (n == 1) {
    ZEL_LOG_DEBUG("Constraint set of  %d obs block successfully retrieved", obsId);
    result = 1;
  } else if (n == 0) {
    ZEL_LOG_DEBUG("no constraint set associated to %d obs block", obsId);
    result = 0;
  } else if (n > 1) {
    ZEL_LOG_ERROR("More than one constraint set associated to %d obs block", obsId);
    result = -1;
  } else {
    ZEL_LOG_ERROR("An error occured when retrieving constraint set of %d obs block", obsId);
    result = -1;
  }
  conn.release();
  return result;
}
