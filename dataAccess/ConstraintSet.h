// The observing constraints of one observation block, as the block repository
// stores them: limits on seeing, sky transparency, airmass, lunar illumination, moon
// distance and Strehl ratio.
#pragma once

#include <string>

class ConstraintSet {
 public:
  ConstraintSet() = default;
  ConstraintSet(int csId, int userId, const std::string& itemName,
                const std::string& itemDescription, float seeing,
                const std::string& skyTransparency, float airMass, float fli, int moonDistance,
                const std::string& localStorageId, float strehlRatio, int baselineId);

  int csId() const { return csId_; }
  int userId() const { return userId_; }
  const std::string& itemName() const { return itemName_; }
  const std::string& itemDescription() const { return itemDescription_; }
  float seeing() const { return seeing_; }
  const std::string& skyTransparency() const { return skyTransparency_; }
  float airMass() const { return airMass_; }
  // Fractional lunar illumination.
  float fli() const { return fli_; }
  int moonDistance() const { return moonDistance_; }
  const std::string& localStorageId() const { return localStorageId_; }
  float strehlRatio() const { return strehlRatio_; }
  int baselineId() const { return baselineId_; }

 private:
  int csId_ = 0;
  int userId_ = 0;
  std::string itemName_;
  std::string itemDescription_;
  float seeing_ = 0.0f;
  std::string skyTransparency_;
  float airMass_ = 0.0f;
  float fli_ = 0.0f;
  int moonDistance_ = 0;
  std::string localStorageId_;
  float strehlRatio_ = 0.0f;
  int baselineId_ = 0;
};
