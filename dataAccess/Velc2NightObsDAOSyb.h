// Reads the distinct night-log records of one observation block.
#pragma once

#include <string>
#include <vector>

#include "Velc2NightObs.h"

class ServiceConnectionSyb;

class Velc2NightObsDAOSyb {
 public:
  static const std::string REQUEST_ID_FIELD;
  static const std::string OB_ID_FIELD;
  static const std::string SKY_TRANSPARENCY_FIELD;
  static const std::string TRANSPARENCY_FIELD;

  Velc2NightObsDAOSyb() = default;
  explicit Velc2NightObsDAOSyb(const std::string& velc2NightObsTable);

  // Appends the block's records; the number appended, or -1.
  int findByObsId(int obsId, std::vector<Velc2NightObs>& rvelc2NightObs,
                  const ServiceConnectionSyb& rconnectionHandle) const;

  const std::string& tableName() const { return velc2NightObsTable_; }

 private:
  std::string velc2NightObsTable_;
};
