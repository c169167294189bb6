// Frame access and the quality-control values of one frame, against the stand-in
// database with seeded constraint sets, seeing rows and night-log rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "ArcMoonVal.h"
#include "Files.h"
#include "HaskFrame.h"
#include "HaskTestEnv.h"
#include "LogCapture.h"
#include "TempDir.h"

namespace {

using testsupport::FrameSpec;
using testsupport::LogCapture;
using testsupport::TempDir;

// Frames are written to dir_ and header conversions go to conv_. The conversion directory is a
// static setting of HaskFrame, so TearDown has to restore the default for the tests that follow.
class HaskFrameDbTest : public testsupport::HaskDbSuite {
 protected:
  void SetUp() override {
    HaskDbSuite::SetUp();
    HaskFrame::setConversionDir(conv_.path());
  }
  void TearDown() override { HaskFrame::setConversionDir(HaskFrame::CONVERTED_FILE_DIR); }

  // Writing the same name again replaces the earlier frame, which the loops below use for their
  // cases.
  std::string frame(const std::string& name, const FrameSpec& spec) {
    const std::string path = dir_.file(name);
    testsupport::writeFrame(path, spec);
    return path;
  }
  // Builds the frame directly in the return statement: a copy of a HaskFrame holds no open file,
  // and getters that need one would return -1 on it.
  static HaskFrame open(const std::string& path) {
    return HaskFrame(path, "AMBIREP", "OBREP", "ARSYSTEM", AmbientService::VELCORA);
  }
  // Joins the parts as the report prints them: constraint, value, tag.
  static std::string cell(const HaskFrame::ParamData& p) {
    return p.constraint_.str() + " " + p.value_.str() + " " + p.checkedConstraint_;
  }

  TempDir dir_{"hask-frames"};
  TempDir conv_{"hask-conv"};
};

// Both bounds of the exposure time, 0 and 86400, are accepted, and so is the lower MJD bound
// 45000. Values outside give -1. An empty MJD-OBS gives 0 but an empty EXPTIME gives -1, so code
// that needs a start time has to refuse both 0 and -1.
TEST_F(HaskFrameDbTest, StartAndExposureTimesWithinTheirBounds) {
  const struct {
    const char* mjd;
    const char* exptime;
    double mjdRead;
    double expRead;
  } cases[] = {
      {"45000", "86400", 45000.0, 86400.0},
      {"44999.99", "86400.5", -1.0, -1.0},
      {"99999", "0", -1.0, 0.0},
      {"", "-1", 0.0, -1.0},
      {"55000.25", "", 55000.25, -1.0},
  };
  for (const auto& c : cases) {
    FrameSpec spec = testsupport::scienceFrame();
    spec.numbers["MJD-OBS"] = c.mjd;
    spec.numbers["EXPTIME"] = c.exptime;
    HaskFrame f = open(frame("t.fits", spec));
    EXPECT_DOUBLE_EQ(c.mjdRead, f.getMjdObs()) << c.mjd;
    EXPECT_DOUBLE_EQ(c.expRead, f.getExpTime()) << c.exptime;
  }
}

// The second keyword is used only when the first gives no category. With both empty the category
// is an empty text and the failure is logged.
TEST_F(HaskFrameDbTest, CategoryFallsBackToTheDitKeyword) {
  FrameSpec spec = testsupport::scienceFrame();
  spec.texts["HIERARCH ZEB DPR CATG"] = "";
  spec.texts["HIERARCH ZEB DET.DIT"] = "DITCAT";
  EXPECT_EQ("DITCAT", open(frame("d.fits", spec)).getCategory());
  spec.texts["HIERARCH ZEB DET.DIT"] = "";
  LogCapture log;
  EXPECT_EQ("", open(frame("n.fits", spec)).getCategory());
  EXPECT_TRUE(log.has("Category reading in " + dir_.file("n.fits") + " failed"));
}

TEST_F(HaskFrameDbTest, HeaderFilesAreConvertedInThePrivateDirectoryAndRemoved) {
  const std::string fits = frame("h.fits", testsupport::scienceFrame());
  // The data client writes headers without line ends; a second header follows.
  testsupport::writeFile(dir_.file("A1.hdr"),
                         testsupport::headerText(fits) + std::string("XTENSION= 'IMAGE   '") +
                             std::string(60, ' ') + std::string("END") + std::string(77, ' '));
  // Declared before the inner block so that it still captures the message logged when the frame is
  // destroyed at the block's end.
  LogCapture log;
  {
    // The converted file lives as long as this object: it exists inside the block and is gone
    // after it.
    HaskFrame f = open(dir_.file("A1.hdr"));
    EXPECT_EQ("SCIENCE", f.getCategory());
    EXPECT_DOUBLE_EQ(55000.1, f.getMjdObs());
    EXPECT_EQ(0, ::access(conv_.file("A1.conv").c_str(), F_OK));
  }
  EXPECT_NE(0, ::access(conv_.file("A1.conv").c_str(), F_OK));
  EXPECT_TRUE(log.has("File " + dir_.file("A1.hdr") + " successfully closed"));
}

// The directory's name contains ".hdr" but the file's does not, so a search through the whole path
// would wrongly take the frame for a header file.
TEST_F(HaskFrameDbTest, OnlyTheLeafNameMakesAHeaderFile) {
  TempDir parent{"hask-x.hdr"};
  const std::string path = parent.file("x.fits");
  testsupport::writeFrame(path, testsupport::scienceFrame());
  HaskFrame f = open(path);
  EXPECT_EQ("SCIENCE", f.getCategory()) << "opened as FITS, not converted";
  EXPECT_NE(0, ::access(conv_.file("x..conv").c_str(), F_OK));
}

TEST_F(HaskFrameDbTest, ConfigurationReadsTheBlockAndItsConstraints) {
  // After the block number and a second number come the constraints: air mass, seeing, moon
  // illumination, moon distance in thousandths of an arcsecond, and Strehl ratio.
  env_->constraints(200, 1, 1.2, 0.9, 0.3, 108000000, 0.35);
  HaskFrame f = open(frame("c.fits", testsupport::scienceFrame()));
  ASSERT_EQ(0, f.configure(false));
  EXPECT_EQ(200, f.getObsId());
  const HaskFrame copy(f);
  // Neither sorts before the other, so an ordered container would treat the frame and its copy as
  // the same key.
  EXPECT_FALSE(f < copy || copy < f);
  EXPECT_EQ(200, copy.getObsId());
  HaskFrame::ParamData p("", 1.0);
  EXPECT_EQ(-1, copy.getAirMass(p)) << "a copy holds no file";

  FrameSpec noBlock = testsupport::scienceFrame();
  noBlock.ints.erase("HIERARCH ZEB OBS ID");
  HaskFrame g = open(frame("nob.fits", noBlock));
  // Without a block number configuration fails even for measured values only, and the message is
  // the text the report shows for such a frame.
  EXPECT_EQ(-1, g.configure(true));
  EXPECT_EQ("NO_OBS_CONSTR_SET", g.getErrorMessage());
  EXPECT_EQ(-1, g.getObsId());

  FrameSpec otherBlock = testsupport::scienceFrame();
  // This block has a number but no seeded constraints, which fails only because constraints are
  // asked for.
  otherBlock.ints["HIERARCH ZEB OBS ID"] = 201;
  LogCapture log;
  EXPECT_EQ(-1, open(frame("o.fits", otherBlock)).configure(false));
  EXPECT_TRUE(log.has("Could not get constraint value of 201 observation block"));
}

TEST_F(HaskFrameDbTest, AirmassSeeingTransparencyAndStrehlAgainstTheirConstraints) {
  env_->constraints(200, 1, 1.2, 0.75, 0.3, 108000000, 0.35, "THIN");
  // The stored 80 is read back as a seeing of 0.80, so the table holds hundredths.
  env_->seeing(55000.1, 30, 80);
  env_->nightLog(200, 1, "CLEAR");
  FrameSpec spec = testsupport::scienceFrame();
  // The keyword is free to choose: getStrehl() reads the one named in its ParamData, here STREHLK.
  spec.numbers["STREHLK"] = "0.2";
  HaskFrame f = open(frame("v.fits", spec));
  ASSERT_EQ(0, f.configure(false));

  HaskFrame::ParamData airm("", 1.0);
  ASSERT_EQ(0, f.getAirMass(airm));
  EXPECT_EQ("1.200 1.300 V", cell(airm));
  HaskFrame::ParamData seeing("", 2.0);
  ASSERT_EQ(0, f.getSeeing(seeing));
  EXPECT_EQ("1.50 0.80 V", cell(seeing));
  HaskFrame::ParamData trans("", 1.0);
  ASSERT_EQ(0, f.getSkyTransparency(trans));
  EXPECT_EQ("THIN CLEAR V", cell(trans));
  HaskFrame::ParamData strehl("STREHLK", 100.0);
  ASSERT_EQ(0, f.getStrehl(strehl));
  EXPECT_EQ("0.35 20.00 V", cell(strehl));
  HaskFrame::ParamData missing("NOKEY", 1.0);
  LogCapture log;
  ASSERT_EQ(0, f.getStrehl(missing));
  // A missing keyword still returns 0 and fills the whole cell, although a constraint is loaded.
  EXPECT_EQ("- N/A -", cell(missing));
  EXPECT_TRUE(log.has("No NOKEY keyword in " + dir_.file("v.fits") + " \n"));
}

TEST_F(HaskFrameDbTest, NightLogCodesDecideTheTransparencyTag) {
  const struct {
    int code;
    const char* tag;
  } cases[] = {{0, "V"}, {1, "V"}, {2, "A"}, {3, "A"}, {-1, "A"}};
  env_->constraints(200, 1, 1.2, 0.75, 0.3, 108000000, 0.35, "PHOTOMETRIC");
  HaskFrame f = open(frame("n.fits", testsupport::scienceFrame()));
  ASSERT_EQ(0, f.configure(false));
  for (const auto& c : cases) {
    // Emptied for each case so that the block has one night-log row, the only number the getter
    // accepts.
    env_->db().query("delete from nightlog..VELC2_NightObs");
    env_->nightLog(200, c.code);
    HaskFrame::ParamData p("", 1.0);
    ASSERT_EQ(0, f.getSkyTransparency(p));
    EXPECT_EQ(c.tag, p.checkedConstraint_) << c.code;
  }
  // With no row left the getter returns 0 and an N/A cell, not an error status.
  env_->db().query("delete from nightlog..VELC2_NightObs");
  HaskFrame::ParamData none("", 1.0);
  ASSERT_EQ(0, f.getSkyTransparency(none));
  EXPECT_EQ("- N/A -", cell(none));
}

TEST_F(HaskFrameDbTest, AirmassTagsAndMeasuredOnlyMode) {
  env_->constraints(200, 1, 1.1, 0.75, 0.3, 108000000, 0.35);
  HaskFrame f = open(frame("a.fits", testsupport::scienceFrame()));
  ASSERT_EQ(0, f.configure(false));
  HaskFrame::ParamData p("", 1.0);
  ASSERT_EQ(0, f.getAirMass(p));
  EXPECT_EQ("1.100 1.300 A", cell(p));

  HaskFrame m = open(frame("m.fits", testsupport::scienceFrame()));
  // Measured values only: no constraints are loaded, so the value stands between two dashes. The
  // same ParamData is used again, since the getter clears the earlier texts.
  ASSERT_EQ(0, m.configure(true));
  ASSERT_EQ(0, m.getAirMass(p));
  EXPECT_EQ("- 1.300 -", cell(p));

  FrameSpec startOnly = testsupport::scienceFrame();
  startOnly.numbers["HIERARCH ZEB TEL AIRM END"] = "";
  HaskFrame s = open(frame("s.fits", startOnly));
  ASSERT_EQ(0, s.configure(false));
  ASSERT_EQ(0, s.getAirMass(p));
  EXPECT_EQ("- N/A -", cell(p));
}

// A time of the frame when the moon is up (or down) at the site, found with the same
// moon values the tool uses.
double moonTime(bool up, double& fli, double& distance) {
  // Steps of 0.01 day, about 14 minutes, over 30 days, which is longer than one lunar month. The
  // distance holds for position 10, -30, so a frame compared with it needs the same RA and DEC.
  for (double mjd = 55000.0; mjd < 55030.0; mjd += 0.01) {
    const ArcMoonVal moon(10.0, -30.0, mjd, XT1);
    // Twenty degrees from the horizon leaves room for the rounded start time and the shift for
    // short exposures without the moon rising or setting.
    if ((up && moon.getMoonAlt() > 20.0) || (!up && moon.getMoonAlt() < -20.0)) {
      fli = moon.getFLI();
      distance = moon.getMoonDistance();
      return mjd;
    }
  }
  return 0;
}

TEST_F(HaskFrameDbTest, MoonValuesAgainstTheirToleranceAndBelowTheHorizon) {
  double fli = 0, distance = 0;
  const double upTime = moonTime(true, fli, distance);
  ASSERT_GT(upTime, 0);
  FrameSpec spec = testsupport::scienceFrame();
  char mjd[32];
  std::snprintf(mjd, sizeof mjd, "%.6f", upTime);
  spec.numbers["MJD-OBS"] = mjd;
  const std::string path = frame("moon.fits", spec);
  // Each constraint lies one percent to one side of its tolerance limit. For an illumination of
  // 0.55 the first row gives 0.505 and a limit of 0.5555, which is met; the second gives 0.495 and
  // 0.5445, which is not.
  const struct {
    double fliConstraint;
    double distanceConstraint;  // degrees
    const char* fliTag;
    const char* distanceTag;
  } cases[] = {
      {fli / 1.1 * 1.01, distance / 0.9 * 0.99, "V", "V"},
      {fli / 1.1 * 0.99, distance / 0.9 * 1.01, "A", "A"},
  };
  for (const auto& c : cases) {
    // Removes the constraints of the previous case, which were stored for the same block 200.
    env_->clearTables();
    env_->constraints(200, 1, 1.2, 0.75, c.fliConstraint,
                      static_cast<int>(std::lround(c.distanceConstraint * 3600000.0)), 0.35);
    HaskFrame f = open(path);
    ASSERT_EQ(0, f.configure(false));
    HaskFrame::ParamData p("", 1.0);
    ASSERT_EQ(0, f.getMoonFLI(p));
    EXPECT_EQ(c.fliTag, p.checkedConstraint_) << p.value_.str();
    ASSERT_EQ(0, f.getMoonDist(p));
    EXPECT_EQ(c.distanceTag, p.checkedConstraint_) << p.value_.str();
  }
  // 108 000 000 thousandths of an arcsecond are 30 degrees.
  env_->clearTables();
  env_->constraints(200, 1, 1.2, 0.75, 0.5, 108000000, 0.35);
  // Also overwrites fli and distance, which the cases above no longer need.
  const double downTime = moonTime(false, fli, distance);
  std::snprintf(mjd, sizeof mjd, "%.6f", downTime);
  spec.numbers["MJD-OBS"] = mjd;
  HaskFrame down = open(frame("down.fits", spec));
  ASSERT_EQ(0, down.configure(false));
  HaskFrame::ParamData p("", 1.0);
  ASSERT_EQ(0, down.getMoonDist(p));
  EXPECT_EQ("30.0 N/A V", cell(p));
}

// The empty start time is read as 0 and 40000, being below the bound, as -1; the moon getters
// refuse both. Configuration still succeeds, so the lack shows only in the cell and the log.
TEST_F(HaskFrameDbTest, AFrameWithoutAValidStartTimeHasNoMoonValues) {
  env_->constraints(200, 1, 1.2, 0.75, 0.5, 108000000, 0.35);
  for (const char* mjd : {"", "40000"}) {
    FrameSpec spec = testsupport::scienceFrame();
    spec.numbers["MJD-OBS"] = mjd;
    HaskFrame f = open(frame("bad.fits", spec));
    ASSERT_EQ(0, f.configure(false));
    LogCapture log;
    HaskFrame::ParamData p("", 1.0);
    ASSERT_EQ(0, f.getMoonFLI(p));
    EXPECT_EQ("- N/A -", cell(p)) << mjd;
    EXPECT_TRUE(log.has("No valid MJD-OBS in " + dir_.file("bad.fits"))) << mjd;
  }
}

}  // namespace
