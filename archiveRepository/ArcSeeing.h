// One seeing row of the ambient repository, in the scaled integers of its table.
#pragma once
#include <cstdint>

#include "ArcAmbiField.h"
#include "ZelCString.h"

class ArcSeeing {
 public:
  ArcSeeing() = default;

  void AMBI_DATE(const ZelCString& date);
  void AMBI_INTERVAL(double v);
  void AMBI_FWHM(double v);
  void AMBI_DIMM_RA(double v);
  void AMBI_DIMM_DEC(double v);
  void AMBI_DIMM_AIRMASS(double v);
  void AMBI_TAU(double v);
  void AMBI_RFL(double v);
  void AMBI_TET(double v);

  ZelCString getSQLInsertData() const;

  int32_t date_ = 0;  // 0: no time stamp
  int32_t interval_ = ArcAmbiField::UNSET;
  int32_t fwhm_ = ArcAmbiField::UNSET;  // 255 marks an invalid measurement
  int32_t ra_ = ArcAmbiField::UNSET;
  int32_t dec_ = ArcAmbiField::UNSET;
  int32_t airmass_ = ArcAmbiField::UNSET;
  int32_t tau_ = ArcAmbiField::UNSET;
  int32_t rfl_ = ArcAmbiField::UNSET;
  int32_t tet_ = ArcAmbiField::UNSET;
};
