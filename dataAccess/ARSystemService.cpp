/*
 * Looks up the night conditions of one observation block through a DAO and a pooled connection.
 * The constructors fix the table name, and each lookup then acquires the connection, queries and
 * releases it.
 */
#include "ARSystemService.h"

#include "ZelLog.h"

namespace {
const char* const NIGHT_OBS_TABLE = "..VELC2_NightObs";
}  // namespace

// The connection is built first (the alias lookup gives the database name), then the
// table name from it.
ARSystemService::ARSystemService(const std::string& connAlias) : dsConnection_(connAlias) {
  // nightObsDAO_ is declared before dsConnection_ and so is constructed first; the database name
  // can be read only here in the body.
  nightObsDAO_ = Velc2NightObsDAOSyb(dsConnection_.getDbName() + NIGHT_OBS_TABLE);
}

ARSystemService::ARSystemService(const std::string& dbServer, const std::string& dbUser,
                                 const std::string& dbPasswd, const std::string& dbName)
    : nightObsDAO_(dbName + NIGHT_OBS_TABLE), dsConnection_(dbServer, dbUser, dbPasswd, dbName) {}

int ARSystemService::findVelc2NightObsByObsId(int obsId,
                                              std::vector<Velc2NightObs>& rnightObsSet) const {
  // Nothing was acquired on this path, so it returns without a release.
  if (dsConnection_.acquire() != 0) {
    ZEL_LOG_ERROR("ARSystemService::findVelc2NightObsByObsId.Could not acquire connection");
    return -1;
  }
  const int n = nightObsDAO_.findByObsId(obsId, rnightObsSet, dsConnection_);
  int result = n;
  if (n == 1) {
    ZEL_LOG_DEBUG("observation night conditions of %d successfuly retrieved", obsId);
  } else if (n > 1) {
    ZEL_LOG_ERROR("More than one night condition record retrieved for %d", obsId);
    // Several records count as a failure, while n == 0 passes through as 0 without a log line.
    result = -1;
  } else if (n < 0) {
    ZEL_LOG_ERROR("An error occured when retrieving night conditions of %d", obsId);
    result = -1;
  }
  dsConnection_.release();
  return result;
}
