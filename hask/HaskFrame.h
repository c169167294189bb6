// One frame file as Hask sees it (a FITS file, or a header file as the data client
// writes it, converted to a dataless FITS file): its observation block, the block's
// observing constraints, its start and exposure times, and the quality-control values
// computed from them.
#pragma once

#include <fitsio.h>

#include <sstream>
#include <string>

#include "AmbientService.h"
#include "ConstraintSet.h"

class HaskFrame {
 public:
  static const std::string NOT_APPLICABLE;
  static const std::string CONDITION_FULFILLED;
  static const std::string CONDITION_NOT_FULFILLED;
  static const std::string NO_CHECKED_CONDITION_TAG;
  static const std::string CONVERTED_EXTENSION;
  static const std::string CONVERTED_FILE_DIR;
  static const std::string HDR_EXTENSION;

  // One parameter's result for one frame.
  class ParamData {
   public:
    ParamData();
    ParamData(const std::string& keyword, double convFactor);
    ParamData(const ParamData& other);
    ParamData& operator=(const ParamData& other);

    std::ostringstream value_;
    std::ostringstream constraint_;
    std::string keyword_;
    std::string checkedConstraint_;
    double convFactor_;
  };

  HaskFrame(const std::string& frameFileName, const std::string& ambientAlias,
            const std::string& obrepAlias, const std::string& arSystemAlias,
            AmbientService::ObservationSite observationSite);
  // Copies keep the names, the block id, the message and their own constraint set;
  // they hold no file.
  HaskFrame(const HaskFrame& other);
  HaskFrame& operator=(const HaskFrame& other);
  ~HaskFrame();

  bool operator<(const HaskFrame& other) const { return frameFileName_ < other.frameFileName_; }

  int open();
  int configure(bool onlyMeasured);
  std::string getCategory() const;
  std::string getFileName() const;
  int getObsId() const { return obsId_; }
  const std::string& getErrorMessage() const { return errorMessage_; }
  double getMjdObs() const;
  double getExpTime() const;
  int cleanup();

  int getAirMass(ParamData& rparam) const;
  int getSeeing(ParamData& rparam) const;
  int getSkyTransparency(ParamData& rparam) const;
  int getMoonFLI(ParamData& rparam) const;
  int getMoonDist(ParamData& rparam) const;
  int getStrehl(ParamData& rparam) const;

  // Converted header files go into this directory, which the run creates privately
  // for itself (process-wide; CONVERTED_FILE_DIR until set).
  static void setConversionDir(const std::string& dir);
  static const std::string& conversionDir();

 private:
  bool isHeaderFile() const;
  std::string convertedFileName() const;
  // The moon values at the frame's time; false (tags set) when they cannot be had.
  bool moonValues(ParamData& rparam, double& altitude, double& distance, double& fli) const;

  std::string frameFileName_;
  fitsfile* pframeContent_;
  std::string ambientAlias_;
  std::string obrepAlias_;
  std::string arSystemAlias_;
  AmbientService::ObservationSite observationSite_;
  ConstraintSet* pconstraintSet_;
  int obsId_;
  double mjdStart_;
  double expTime_;
  std::string errorMessage_;
};
