// What the Hask tests share: one stand-in database with the three repositories, a
// private HOME whose credentials file names the aliases ARSYSTEM, OBREP and AMBIREP,
// and small frames written with cfitsio.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DbServer.h"
#include "TempDir.h"

namespace testsupport {

// Keyword values of a test frame; a value of "" leaves the keyword out.
struct FrameSpec {
  std::map<std::string, std::string> numbers;  // written as doubles (or ints, see ints)
  std::map<std::string, std::string> texts;
  std::map<std::string, int> ints;
};

// A science frame with block 200, MJD-OBS 55000.1, EXPTIME 300, airmass 1.2/1.4,
// RA 10 and DEC -30; callers override or remove keys.
FrameSpec scienceFrame();
// Writes a FITS file (no data) with the keywords of spec.
void writeFrame(const std::string& path, const FrameSpec& spec);
// The header text of a FITS file as the data client writes it: 80-byte cards, END.
std::string headerText(const std::string& fitsPath);

class HaskEnv {
 public:
  HaskEnv();
  ~HaskEnv();
  HaskEnv(const HaskEnv&) = delete;
  HaskEnv& operator=(const HaskEnv&) = delete;

  DbServer& db() { return *db_; }
  const std::string& home() const { return home_.path(); }

  void clearTables();
  // Constraint set csId for block obId.
  void constraints(int obId, int csId, double airmass, double seeing, double fli, int moonDistance,
                   double strehl, const std::string& transparency = "CLEAR");
  // A seeing row (hundredths of an arcsecond) offset seconds after mjd.
  void seeing(double mjd, int offset, int fwhm);
  void nightLog(int obId, int transparencyCode, const std::string& text = "PHOTOMETRIC");

 private:
  std::unique_ptr<DbServer> db_;
  TempDir home_{"hask-home"};
  std::optional<std::string> oldHome_;
};

// One environment per test suite, its tables emptied before each test.
class HaskDbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env_ = std::make_unique<HaskEnv>(); }
  static void TearDownTestSuite() { env_.reset(); }
  void SetUp() override { env_->clearTables(); }

  static inline std::unique_ptr<HaskEnv> env_;
};

}  // namespace testsupport
