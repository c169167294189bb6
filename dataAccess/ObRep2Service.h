// The constraint set of an observation block from the block repository, looked up
// through a credentials-file alias; the file is read at every lookup.
#pragma once

#include <string>
#include <vector>

#include "ConstraintSet.h"
#include "ConstraintSetDAOSyb.h"

class ObRep2Service {
 public:
  static const std::string CONSTRAINT_SETS_TABLE;
  static const std::string OBS_BLOCKS_TABLE;

  explicit ObRep2Service(const std::string& connAlias);

  // 1: exactly one set belongs to the block; 0: none; -1: failure or several sets.
  int findConstraintSetByObsId(int obsId, std::vector<ConstraintSet>& rconstraintSets) const;

 private:
  std::string connAlias_;
  ConstraintSetDAOSyb constraintSetDAO_;
};
