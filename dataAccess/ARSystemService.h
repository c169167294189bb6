// The sky transparency that the night operations log recorded for an observation
// block; the log's table is the connection's database name + "..VELC2_NightObs".
#pragma once

#include <string>
#include <vector>

#include "ServiceConnectionSyb.h"
#include "Velc2NightObsDAOSyb.h"

class ARSystemService {
 public:
  explicit ARSystemService(const std::string& connAlias);
  ARSystemService(const std::string& dbServer, const std::string& dbUser,
                  const std::string& dbPasswd, const std::string& dbName);

  // 1: exactly one distinct record; 0: none; -1: failure or several records.
  int findVelc2NightObsByObsId(int obsId, std::vector<Velc2NightObs>& rnightObsSet) const;

 private:
  Velc2NightObsDAOSyb nightObsDAO_;
  // Acquired only inside a lookup.
  mutable ServiceConnectionSyb dsConnection_;
};
