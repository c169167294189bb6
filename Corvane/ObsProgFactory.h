// Makes a programme of the kind a class id names; the caller owns it.
#pragma once

#include <string>

#include "CalibProg.h"
#include "GenObsProg.h"

template <class OBSERVATION, class STORAGE>
class ObsProgFactory {
 public:
  static inline const std::string GenObsProgCId = "GEN_OBS_PROG";
  static inline const std::string CalibProgCId = "CALIB_OBS_PROG";

  // Null for an unknown class id.
  static ObsProg<STORAGE>* getObsProg(const std::string& obsProgCId, const std::string& connAlias,
                                      const std::string& progId) {
    if (obsProgCId == GenObsProgCId) return new GenObsProg<OBSERVATION, STORAGE>(progId, connAlias);
    if (obsProgCId == CalibProgCId) return new CalibProg<OBSERVATION, STORAGE>(progId, connAlias);
    return nullptr;
  }
};
