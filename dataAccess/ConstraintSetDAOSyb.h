// Reads the constraint sets joined to an observation block (constraint-set table
// joined to the observation-block table on cs_id).
#pragma once

#include <string>
#include <vector>

#include "ConstraintSet.h"

class ServiceConnectionSyb;

class ConstraintSetDAOSyb {
 public:
  static const std::string CS_ID_FIELD;
  static const std::string USER_ID_FIELD;
  static const std::string ITEM_NAME_FIELD;
  static const std::string ITEM_DESCRIPTION_FIELD;
  static const std::string SEEING_FIELD;
  static const std::string SKY_TRANSPARENCY_FIELD;
  static const std::string AIR_MASS_FIELD;
  static const std::string FLI_FIELD;
  static const std::string MOON_DISTANCE_FIELD;
  static const std::string LOCAL_STORAGE_ID_FIELD;
  static const std::string STREHL_RATIO_FIELD;
  static const std::string BASELINE_ID_FIELD;

  ConstraintSetDAOSyb(const std::string& constraintSetTable,
                      const std::string& observationBlockTable);

  // Appends the sets of the block; the number appended, or -1.
  int findByObsId(int obsId, std::vector<ConstraintSet>& rconstraintSets,
                  const ServiceConnectionSyb& rconnectionHandle) const;

 private:
  std::string qualified(const std::string& column) const;

  std::string constraintSetTable_;
  std::string obsBlockTable_;
};
