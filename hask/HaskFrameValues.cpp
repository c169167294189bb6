// The quality-control values of one frame, each beside its constraint and a tag
// telling whether the constraint is met.
#include <iomanip>
#include <vector>

#include "ARSystemService.h"
#include "ArcMoonVal.h"
#include "HaskFrame.h"
#include "TolmarFits.h"
#include "ZelLog.h"

namespace {

// CFITSIO numbers header units from 1, so 1 is the primary header, where the getters here look up
// their keywords.
const int HDU_PRIMARY = 1;
// 120 s in days: short exposures are judged at 120 s before their end.
const double SHORT_EXPOSURE_SPAN = 0.001388888888888889;
// In seconds, like expTime_. It must stay equal to SHORT_EXPOSURE_SPAN times 86400, or the moment
// used for the moon would jump at the limit.
const double SHORT_EXPOSURE = 120.0;
// Thousandths of an arcsecond to degrees.
const double MAS_TO_DEGREES = 2.7777777777777776e-07;

void clearTexts(HaskFrame::ParamData& rparam) {
  rparam.value_.str("");
  rparam.constraint_.str("");
  rparam.value_ << std::fixed;
  rparam.constraint_ << std::fixed;
}

// Replaces whatever was already written, so a getter can call it at any point of a failed lookup.
void setTexts(HaskFrame::ParamData& rparam, const std::string& value, const std::string& constraint,
              const std::string& tag) {
  rparam.value_.str("");
  rparam.constraint_.str("");
  rparam.value_ << value;
  rparam.constraint_ << constraint;
  rparam.checkedConstraint_ = tag;
}

// Keeps the measured value and marks only the constraint and the tag as unchecked, which gives
// cells such as "- 1.300 -".
void noConstraint(HaskFrame::ParamData& rparam) {
  rparam.constraint_.str("");
  rparam.constraint_ << HaskFrame::NO_CHECKED_CONDITION_TAG;
  rparam.checkedConstraint_ = HaskFrame::NO_CHECKED_CONDITION_TAG;
}

// The value operations that read the frame need its open file.
bool contentOpen(const fitsfile* content, const std::string& fileName) {
  if (content != nullptr) return true;
  ZEL_LOG_ERROR("Access to %s content impossible", fileName.c_str());
  return false;
}

// The tests read the two tags as V for met and A for not met.
const std::string& tagOf(bool met) {
  return met ? HaskFrame::CONDITION_FULFILLED : HaskFrame::CONDITION_NOT_FULFILLED;
}

}  // namespace

// Averages the air mass at start and end of the exposure. It returns -1 only when the frame has no
// open file. Missing keywords still return 0, with N/A as the value, so the caller has a cell to
// print.
int HaskFrame::getAirMass(ParamData& rparam) const {
  clearTexts(rparam);
  if (!contentOpen(pframeContent_, frameFileName_)) return -1;
  double start = 0.0, end = 0.0;
  // Both keywords are needed: with only one of them there is no mean, and the result is N/A.
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, "HIERARCH ZEB TEL AIRM START",
                              start) != 0 ||
      TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, "HIERARCH ZEB TEL AIRM END",
                              end) != 0) {
    ZEL_LOG_INFO("No air mass keyword in %s", frameFileName_.c_str());
    setTexts(rparam, NOT_APPLICABLE, NO_CHECKED_CONDITION_TAG, NO_CHECKED_CONDITION_TAG);
    return 0;
  }
  const double value = (start + end) * rparam.convFactor_ * 0.5;
  rparam.value_ << std::setprecision(3) << value;
  ZEL_LOG_DEBUG("Air mass in frame %s is %f", frameFileName_.c_str(), value);
  // The set is null after a configuration for measured values only. The value written above stays
  // in the cell.
  if (pconstraintSet_ == nullptr) {
    ZEL_LOG_DEBUG("airmass constraint not defined for %s", frameFileName_.c_str());
    noConstraint(rparam);
    return 0;
  }
  const double constraint = pconstraintSet_->airMass();
  rparam.constraint_ << std::setprecision(3) << constraint;
  // Ten percent above the constraint is tolerated: 1.2 allows up to 1.32, so 1.3 is met, while 1.1
  // allows only 1.21 and 1.3 is not.
  rparam.checkedConstraint_ = tagOf(constraint * 1.1 >= value);
  return 0;
}

// Takes the mean seeing over the exposure from the ambient database, by start time and exposure
// time. It reads nothing from the frame's file and so, unlike the other getters, does not ask for
// an open one.
int HaskFrame::getSeeing(ParamData& rparam) const {
  clearTexts(rparam);
  AmbientService ambientService(ambientAlias_, observationSite_);
  double mean = 0.0;
  if (ambientService.findMeanSeeingByDate(mjdStart_, expTime_, mean) != 0) {
    ZEL_LOG_ERROR("Could not get seeing value of %s", frameFileName_.c_str());
    setTexts(rparam, NOT_APPLICABLE, NOT_APPLICABLE, NO_CHECKED_CONDITION_TAG);
    return 0;
  }
  rparam.value_ << std::setprecision(2) << mean;
  ZEL_LOG_DEBUG("Seeing value for %s is %f", frameFileName_.c_str(), mean);
  if (pconstraintSet_ == nullptr) {
    ZEL_LOG_DEBUG("seeing constraint not defined for %s", frameFileName_.c_str());
    noConstraint(rparam);
    return 0;
  }
  const double constraint = pconstraintSet_->seeing();
  // The factor scales only the printed constraint; the comparison below uses the unscaled one.
  // With 0.75, a factor of 2 and a mean of 0.80 the cell shows 1.50, and the tag is met because
  // 0.825 >= 0.80.
  rparam.constraint_ << std::setprecision(2) << constraint * rparam.convFactor_;
  rparam.checkedConstraint_ = tagOf(constraint * 1.1 >= mean);
  return 0;
}

// Looks up the night-log record of the frame's observation block, so obsId_ must have been read
// before, as configure() does.
int HaskFrame::getSkyTransparency(ParamData& rparam) const {
  clearTexts(rparam);
  if (!contentOpen(pframeContent_, frameFileName_)) return -1;
  ARSystemService arSystemService(arSystemAlias_);
  std::vector<Velc2NightObs> records;
  // Any result but 1 ends in N/A, so front() below is reached only after a lookup that reported 1.
  if (arSystemService.findVelc2NightObsByObsId(obsId_, records) != 1) {
    ZEL_LOG_ERROR("Error when looking for night conditions for %d", obsId_);
    setTexts(rparam, NOT_APPLICABLE, NO_CHECKED_CONDITION_TAG, NO_CHECKED_CONDITION_TAG);
    return 0;
  }
  const Velc2NightObs& record = records.front();
  rparam.value_ << record.skyTransparency();
  ZEL_LOG_DEBUG("Sky transparency  for %s is %s", frameFileName_.c_str(),
                record.skyTransparency().c_str());
  if (pconstraintSet_ == nullptr) {
    ZEL_LOG_DEBUG("sky transparency constraint not defined for %s", frameFileName_.c_str());
    noConstraint(rparam);
    return 0;
  }
  rparam.constraint_ << pconstraintSet_->skyTransparency();
  const int code = record.transparency();
  // The night-log code alone decides the tag: 0 and 1 are met, any other code, such as 2 or -1, is
  // not. The constraint's text is printed but not compared.
  rparam.checkedConstraint_ = tagOf(code == 0 || code == 1);
  return 0;
}

// Shared by the two moon getters, which must check for an open file first. On false it has already
// filled rparam and left the three outputs untouched, so the caller returns 0 without writing
// more.
bool HaskFrame::moonValues(ParamData& rparam, double& altitude, double& distance,
                           double& fli) const {
  double ra = 0.0, dec = 0.0;
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, "RA", ra) != 0 ||
      TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, "DEC", dec) != 0) {
    ZEL_LOG_ERROR("No RA and DEC keywords in %s", frameFileName_.c_str());
    setTexts(rparam, NOT_APPLICABLE, NO_CHECKED_CONDITION_TAG, NO_CHECKED_CONDITION_TAG);
    return false;
  }
  // A frame without a valid start time has no moon values: MJD 0 or -1 would be
  // reported as if measured.
  if (mjdStart_ <= 0.0) {
    ZEL_LOG_ERROR("No valid MJD-OBS in %s", frameFileName_.c_str());
    setTexts(rparam, NOT_APPLICABLE, NO_CHECKED_CONDITION_TAG, NO_CHECKED_CONDITION_TAG);
    return false;
  }
  double time = mjdStart_;
  // An exposure of 30 s is judged 90 s before its start, which is 120 s before its end. At exactly
  // 120 s both formulas give the start time, so there is no jump.
  if (expTime_ < SHORT_EXPOSURE) time = mjdStart_ + expTime_ / 86400.0 - SHORT_EXPOSURE_SPAN;
  const ArcMoonVal moon(ra, dec, time, XT1);
  altitude = moon.getMoonAlt();
  distance = moon.getMoonDistance();
  fli = moon.getFLI();
  return true;
}

namespace {

// Expects the caller to have written the value already, and adds the constraint in both cases. An
// altitude of exactly 0 counts as below the horizon.
void moonTag(HaskFrame::ParamData& rparam, double altitude, double constraint, int decimals,
             bool met) {
  rparam.constraint_ << std::setprecision(decimals) << constraint;
  // Below the horizon the moon cannot disturb: the constraint counts as met.
  if (altitude > 0.0) {
    rparam.checkedConstraint_ = tagOf(met);
  } else {
    // str() replaces the number the caller wrote, so the cell reads, for example, "30.0 N/A V".
    rparam.value_.str(HaskFrame::NOT_APPLICABLE);
    rparam.checkedConstraint_ = HaskFrame::CONDITION_FULFILLED;
  }
}

}  // namespace

// The illumination is an upper limit with ten percent tolerance: a constraint of 0.5 is met up to
// 0.55. The scaled value is compared, so the factor has to bring it to the constraint's unit.
int HaskFrame::getMoonFLI(ParamData& rparam) const {
  clearTexts(rparam);
  if (!contentOpen(pframeContent_, frameFileName_)) return -1;
  double altitude = 0.0, distance = 0.0, fli = 0.0;
  if (!moonValues(rparam, altitude, distance, fli)) return 0;
  const double value = fli * rparam.convFactor_;
  rparam.value_ << std::setprecision(3) << value;
  ZEL_LOG_DEBUG("Moon illumination in frame %s is %f", frameFileName_.c_str(), value);
  if (pconstraintSet_ == nullptr) {
    ZEL_LOG_DEBUG("moon fli constraint not defined for %s", frameFileName_.c_str());
    noConstraint(rparam);
    return 0;
  }
  const double constraint = pconstraintSet_->fli();
  moonTag(rparam, altitude, constraint, 3, constraint * 1.1 >= value);
  return 0;
}

// The distance is a lower limit, so the tolerance goes the other way than for the illumination.
int HaskFrame::getMoonDist(ParamData& rparam) const {
  clearTexts(rparam);
  if (!contentOpen(pframeContent_, frameFileName_)) return -1;
  double altitude = 0.0, distance = 0.0, fli = 0.0;
  if (!moonValues(rparam, altitude, distance, fli)) return 0;
  const double value = distance * rparam.convFactor_;
  rparam.value_ << std::setprecision(1) << value;
  ZEL_LOG_DEBUG("Moon distance in frame %s is %f", frameFileName_.c_str(), value);
  if (pconstraintSet_ == nullptr) {
    ZEL_LOG_DEBUG("moon distance constraint not defined for %s", frameFileName_.c_str());
    noConstraint(rparam);
    return 0;
  }
  // A stored 108000000 becomes 30 degrees, which is then met from 27 degrees upwards.
  const double constraint = pconstraintSet_->moonDistance() * MAS_TO_DEGREES;
  moonTag(rparam, altitude, constraint, 1, value >= 0.9 * constraint);
  return 0;
}

// The keyword comes from the parameter list, not from a constant as in the other getters.
int HaskFrame::getStrehl(ParamData& rparam) const {
  clearTexts(rparam);
  if (!contentOpen(pframeContent_, frameFileName_)) return -1;
  double raw = 0.0;
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, rparam.keyword_, raw) != 0) {
    ZEL_LOG_ERROR("No %s keyword in %s ", rparam.keyword_.c_str(), frameFileName_.c_str());
    setTexts(rparam, NOT_APPLICABLE, NO_CHECKED_CONDITION_TAG, NO_CHECKED_CONDITION_TAG);
    return 0;
  }
  const double value = raw * rparam.convFactor_;
  rparam.value_ << std::setprecision(2) << value;
  ZEL_LOG_DEBUG("Strehl  for %s is %f", frameFileName_.c_str(), value);
  if (pconstraintSet_ == nullptr) {
    noConstraint(rparam);
    return 0;
  }
  const double constraint = pconstraintSet_->strehlRatio();
  rparam.constraint_ << std::setprecision(2) << constraint;
  // Half the constraint is enough, and the unscaled value is compared. With 0.35 the limit is
  // 0.175, so a raw 0.2 is met even when a factor of 100 prints it as 20.00.
  rparam.checkedConstraint_ = tagOf(raw >= 0.5 * constraint);
  return 0;
}
