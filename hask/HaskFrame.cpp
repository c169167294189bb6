/*
 * Opens one frame file, reads its observation block id, times and category from the primary
 * header, and looks up the block's constraint set. The constructor calls open(), which first
 * converts a header file to FITS; configure() then fills in the id, the constraints and the times,
 * and cleanup() closes the file and frees the constraints. The reading methods share
 * pframeContent_, where null means that no file is open. The conversion directory is common to the
 * whole process and must not change while a converted file is open.
 */
#include "HaskFrame.h"

#include <unistd.h>

#include <vector>

#include "ObRep2Service.h"
#include "TimeStamp.h"
#include "TolmarFits.h"
#include "ZelLog.h"

const std::string HaskFrame::NOT_APPLICABLE = "N/A";
const std::string HaskFrame::CONDITION_FULFILLED = "V";
const std::string HaskFrame::CONDITION_NOT_FULFILLED = "A";
const std::string HaskFrame::NO_CHECKED_CONDITION_TAG = "-";
const std::string HaskFrame::CONVERTED_EXTENSION = ".conv";
// Serves both as the parent of the run's private directory and as the directory in use while no
// other is set.
const std::string HaskFrame::CONVERTED_FILE_DIR = "/tmp";
const std::string HaskFrame::HDR_EXTENSION = ".hdr";

namespace {

// Where converted header files go: the run's private directory once it made one.
std::string& conversionDirectory() {
  static std::string dir = HaskFrame::CONVERTED_FILE_DIR;
  return dir;
}

// cfitsio numbers HDUs from 1, so this is the primary header.
const int HDU_PRIMARY = 1;
const double MJD_OBS_MINIMUM = 45000.0;
// In seconds, so the longest exposure accepted is one day.
const double EXPTIME_MAXIMUM = 86400.0;

}  // namespace

HaskFrame::ParamData::ParamData() : convFactor_(1.0) {}

HaskFrame::ParamData::ParamData(const std::string& keyword, double convFactor)
    : keyword_(keyword), convFactor_(convFactor) {}

HaskFrame::ParamData::ParamData(const ParamData& other)
    : keyword_(other.keyword_),
      checkedConstraint_(other.checkedConstraint_),
      convFactor_(other.convFactor_) {
  // Streams cannot be copied, so their text is carried over instead. Writing to the copy with <<
  // would start again at the beginning of that text, so a copy is meant for reading, as the report
  // does.
  value_.str(other.value_.str());
  constraint_.str(other.constraint_.str());
}

HaskFrame::ParamData& HaskFrame::ParamData::operator=(const ParamData& other) {
  if (this != &other) {
    value_.str(other.value_.str());
    constraint_.str(other.constraint_.str());
    keyword_ = other.keyword_;
    checkedConstraint_ = other.checkedConstraint_;
    convFactor_ = other.convFactor_;
  }
  return *this;
}

// Both pointers must be null before open() runs, because on failure it calls cleanup(), which
// deletes the constraint set. A failed open does not throw: it leaves pframeContent_ null, which
// configure() and the reading methods check.
HaskFrame::HaskFrame(const std::string& frameFileName, const std::string& ambientAlias,
                     const std::string& obrepAlias, const std::string& arSystemAlias,
                     AmbientService::ObservationSite observationSite)
    : frameFileName_(frameFileName),
      pframeContent_(nullptr),
      ambientAlias_(ambientAlias),
      obrepAlias_(obrepAlias),
      arSystemAlias_(arSystemAlias),
      observationSite_(observationSite),
      pconstraintSet_(nullptr),
      obsId_(-1),
      mjdStart_(-1.0),
      expTime_(-1.0) {
  open();
}

// The handle is not shared, since two owners would both close the file and remove its converted
// copy. The times return to -1, while the constraint set is duplicated because each frame deletes
// its own.
HaskFrame::HaskFrame(const HaskFrame& other)
    : frameFileName_(other.frameFileName_),
      pframeContent_(nullptr),
      ambientAlias_(other.ambientAlias_),
      obrepAlias_(other.obrepAlias_),
      arSystemAlias_(other.arSystemAlias_),
      observationSite_(other.observationSite_),
      pconstraintSet_(other.pconstraintSet_ ? new ConstraintSet(*other.pconstraintSet_) : nullptr),
      obsId_(other.obsId_),
      mjdStart_(-1.0),
      expTime_(-1.0),
      errorMessage_(other.errorMessage_) {}

HaskFrame& HaskFrame::operator=(const HaskFrame& other) {
  if (this == &other) return *this;
  // Has to run before frameFileName_ changes, since cleanup() derives the name of the converted
  // file from it. The self-assignment test above keeps this call from freeing the very set that is
  // about to be copied.
  cleanup();
  frameFileName_ = other.frameFileName_;
  ambientAlias_ = other.ambientAlias_;
  obrepAlias_ = other.obrepAlias_;
  arSystemAlias_ = other.arSystemAlias_;
  observationSite_ = other.observationSite_;
  pconstraintSet_ = other.pconstraintSet_ ? new ConstraintSet(*other.pconstraintSet_) : nullptr;
  obsId_ = other.obsId_;
  mjdStart_ = -1.0;
  expTime_ = -1.0;
  errorMessage_ = other.errorMessage_;
  return *this;
}

HaskFrame::~HaskFrame() { cleanup(); }

void HaskFrame::setConversionDir(const std::string& dir) { conversionDirectory() = dir; }

const std::string& HaskFrame::conversionDir() { return conversionDirectory(); }

std::string HaskFrame::getFileName() const {
  // "/data/run7.fits" gives "run7.fits"; a name without a slash is returned whole.
  const size_t slash = frameFileName_.rfind('/');
  return slash == std::string::npos ? frameFileName_ : frameFileName_.substr(slash + 1);
}

// The leaf name decides, so a directory named "x.hdr" does not make its FITS files
// header files.
bool HaskFrame::isHeaderFile() const {
  return getFileName().find(HDR_EXTENSION) != std::string::npos;
}

// Replaces the last four characters, the length of ".hdr": "/data/run7.hdr" has the leaf
// "run7.hdr" and the stem "run7", which in the default directory gives "/tmp/run7.conv". A leaf of
// four characters or fewer has an empty stem. The result is not stored; open() and cleanup() both
// work it out again.
std::string HaskFrame::convertedFileName() const {
  const std::string leaf = getFileName();
  const std::string stem = leaf.size() > 4 ? leaf.substr(0, leaf.size() - 4) : std::string();
  return conversionDir() + "/" + stem + CONVERTED_EXTENSION;
}

int HaskFrame::open() {
  int status = 0;
  if (!isHeaderFile()) {
    status = TolmarFits::openFitsFile(&pframeContent_, frameFileName_, READONLY);
  } else {
    const std::string converted = convertedFileName();
    // A file left under this name is removed before the conversion. If that fails, status becomes
    // -1 and the conversion is skipped.
    if (::access(converted.c_str(), F_OK) == 0) {
      if (::unlink(converted.c_str()) != 0) {
        ZEL_LOG_ERROR("Removing file %s failed, please remove it manually", converted.c_str());
        status = -1;
      } else {
        ZEL_LOG_INFO("Removing file %s succeeded", converted.c_str());
      }
    }
    if (status == 0) status = TolmarFits::hdr2fits(&pframeContent_, frameFileName_, converted);
  }
  if (status != 0) {
    ZEL_LOG_ERROR("A problem showed up with file %s, error %d", frameFileName_.c_str(), status);
    // Cleared first so that cleanup() does not try to close a file that never opened.
    pframeContent_ = nullptr;
    cleanup();
    return -1;
  }
  return 0;
}

// A missing id ends the call at once and leaves obsId_ at -1 on a new frame, whereas a failed
// constraint lookup still lets the times be read. The times themselves do not affect the return
// value.
int HaskFrame::configure(bool onlyMeasured) {
  int obsId = 0;
  if (pframeContent_ == nullptr || TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TINT,
                                                           "HIERARCH ZEB OBS ID", obsId) != 0) {
    ZEL_LOG_ERROR("Could not get obs id in %s frame", frameFileName_.c_str());
    errorMessage_ = "NO_OBS_CONSTR_SET";
    return -1;
  }
  obsId_ = obsId;
  ObRep2Service obRep2Service(obrepAlias_);
  int result = 0;
  // With onlyMeasured there is no lookup, and a new frame keeps a null constraint set.
  if (!onlyMeasured) {
    std::vector<ConstraintSet> sets;
    // Any result other than 1 counts as a failure, so front() is not reached without a reported
    // match.
    if (obRep2Service.findConstraintSetByObsId(obsId_, sets) == 1) {
      delete pconstraintSet_;
      pconstraintSet_ = new ConstraintSet(sets.front());
    } else {
      ZEL_LOG_ERROR("Could not get constraint value of %d observation block", obsId_);
      errorMessage_ = "NO_OBS_CONSTR_SET";
      result = -1;
    }
  }
  mjdStart_ = getMjdObs();
  expTime_ = getExpTime();
  return result;
}

double HaskFrame::getMjdObs() const {
  if (pframeContent_ == nullptr) {
    ZEL_LOG_ERROR("Could not get access to %s content", frameFileName_.c_str());
    return -1.0;
  }
  double mjd = 0.0;
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, "MJD-OBS", mjd) != 0) {
    ZEL_LOG_ERROR("Mjd obs reading in %s failed", frameFileName_.c_str());
    return 0.0;
  }
  if (mjd > TimeStamp().mjd_ || mjd < MJD_OBS_MINIMUM) {
    ZEL_LOG_ERROR("Mjd obs out of range for %s frame", frameFileName_.c_str());
    return -1.0;
  }
  return mjd;
}

double HaskFrame::getExpTime() const {
  if (pframeContent_ == nullptr) {
    ZEL_LOG_ERROR("Could not get access to %s content", frameFileName_.c_str());
    return -1.0;
  }
  double expTime = 0.0;
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TDOUBLE, "EXPTIME", expTime) != 0) {
    ZEL_LOG_ERROR("Exposure time reading in %s failed", frameFileName_.c_str());
    return -1.0;
  }
  // Both 0 and 86400 pass. The failure value -1.0 lies outside that range, so it cannot be
  // mistaken for a real exposure time.
  if (expTime > EXPTIME_MAXIMUM || expTime < 0.0) {
    ZEL_LOG_ERROR("Exposure time out of range for %s frame", frameFileName_.c_str());
    return -1.0;
  }
  return expTime;
}

// Returns an empty string when nothing can be read, so a frame that did not open also fails the
// caller's comparison with "SCIENCE".
std::string HaskFrame::getCategory() const {
  if (pframeContent_ == nullptr) {
    ZEL_LOG_ERROR("Could not get access to %s content", frameFileName_.c_str());
    return "";
  }
  std::string category;
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TSTRING, "HIERARCH ZEB DPR CATG",
                              category) == 0)
    return category;
  if (TolmarFits::readFitsKey(pframeContent_, HDU_PRIMARY, TSTRING, "HIERARCH ZEB DET.DIT",
                              category) == 0)
    return category;
  ZEL_LOG_ERROR("Category reading in %s failed", frameFileName_.c_str());
  return "";
}

int HaskFrame::cleanup() {
  int result = 0;
  if (pframeContent_ != nullptr) {
    const int status = TolmarFits::closeFitsFile(pframeContent_);
    if (status != 0) {
      ZEL_LOG_ERROR("Closure of fits file %s failed error %d", frameFileName_.c_str(), status);
      result = -1;
    } else {
      ZEL_LOG_INFO("File %s successfully closed", frameFileName_.c_str());
      pframeContent_ = nullptr;
      // The converted copy is removed once it has been closed. Failing to remove it is logged but
      // leaves the result at 0.
      if (isHeaderFile()) {
        const std::string converted = convertedFileName();
        if (::unlink(converted.c_str()) != 0) {
          ZEL_LOG_ERROR("Removing file %s failed", converted.c_str());
        } else {
          ZEL_LOG_DEBUG("Removing file %s succeeded", converted.c_str());
        }
      }
    }
  }
  // Done whatever happened to the file; the null lets a later call, such as the destructor's, pass
  // here again.
  delete pconstraintSet_;
  pconstraintSet_ = nullptr;
  return result;
}
