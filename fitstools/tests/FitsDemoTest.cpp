// The demonstration script end to end: pack, prepare, verify, CRC, unpack, compare.
#include "FitsToolsFixture.h"

#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(FitsDemoTest, PackedFileVerifiedAndUnpacked) {
  testsupport::TempDir dir("fitsdemo");
  testsupport::writeFile(dir / "report.txt", "Quality control report\n");
  testsupport::writeFile(dir / "run.log", fitstest::randomBytes(70000, 9));
  const auto r = fitstest::run({FITS_DEMO_SCRIPT, ZEL_BUILD_DIR, dir / "work",
                                "REPORT=" + (dir / "report.txt"), "LOGFILE=" + (dir / "run.log")},
                               "", {std::string("FG_WRITE=") + FG_WRITE_TOOL});
  ASSERT_EQ(0, r.code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("every HDU verified")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("report.txt: equal\nrun.log: equal\n")) << r.output;
  EXPECT_EQ("LOGFILE",
            fitstest::keyValue(dir / "work/demo-package.fits", 3, "HIERARCH ZEB PRO CATG"));
}

}  // namespace
