/*
 * Copies the constructor arguments of a constraint set into its members unchanged and unchecked.
 */
#include "ConstraintSet.h"

// Several neighbours share a type (csId and userId, airMass and fli), so a call with two of them
// swapped still compiles; keep the order when adding a parameter.
ConstraintSet::ConstraintSet(int csId, int userId, const std::string& itemName,
                             const std::string& itemDescription, float seeing,
                             const std::string& skyTransparency, float airMass, float fli,
                             int moonDistance, const std::string& localStorageId, float strehlRatio,
                             int baselineId)
    : csId_(csId),
      userId_(userId),
      itemName_(itemName),
      itemDescription_(itemDescription),
      seeing_(seeing),
      skyTransparency_(skyTransparency),
      airMass_(airMass),
      fli_(fli),
      moonDistance_(moonDistance),
      localStorageId_(localStorageId),
      strehlRatio_(strehlRatio),
      baselineId_(baselineId) {}
