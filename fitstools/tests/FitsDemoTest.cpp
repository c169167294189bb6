// The demonstration script end to end: pack, prepare, verify, CRC, unpack, compare.
#include "FitsToolsFixture.h"

#include "Files.h"
#include "TempDir.h"

#include <fitsio.h>
#include <gtest/gtest.h>

namespace {

// Three kinds of member take the whole route: short text, 70000 random bytes that span many FITS
// blocks, and a FITS file with HDUs of its own.
TEST(FitsDemoTest, PackedFileVerifiedAndUnpacked) {
  testsupport::TempDir dir("fitsdemo");
  testsupport::writeFile(dir / "report.txt", "Quality control report\n");
  testsupport::writeFile(dir / "run.log", fitstest::randomBytes(70000, 9));
  // A frame of two HDUs, checksummed as an instrument writes it.
  fitstest::writeProduct(dir / "frame.fits", 3000, {2000});
  // fits_write_chksum covers only the current HDU, so the frame's extension carries checksums and
  // its primary HDU has none.
  fitstest::editHeader(dir / "frame.fits", 2, [](fitsfile* f, int* s) { fits_write_chksum(f, s); });
  const auto r = fitstest::run(
      {FITS_DEMO_SCRIPT, ZEL_BUILD_DIR, dir / "work", "REPORT=" + (dir / "report.txt"),
       "LOGFILE=" + (dir / "run.log"), "FRAME=" + (dir / "frame.fits")},
      "", {std::string("FG_WRITE=") + FG_WRITE_TOOL});
  ASSERT_EQ(0, r.code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("every HDU verified")) << r.output;
  // The frame is reported as "data equal" and not "equal" because its header gains keywords on the
  // way, such as the category read back below.
  EXPECT_NE(std::string::npos,
            r.output.find("report.txt: equal\nrun.log: equal\nframe.fits: data equal\n"))
      << r.output;
  EXPECT_EQ("FRAME",
            fitstest::keyValue(dir / "work/unpacked/frame.fits", 1, "HIERARCH ZEB PRO CATG"));
  EXPECT_EQ(std::vector<std::string>{},
            fitstest::fitsverifyErrors(dir / "work/unpacked/frame.fits"));
  // The label before "=" in each argument becomes the category of that file; run.log is the second
  // member, hence HDU 3 after the primary and report.txt.
  EXPECT_EQ("LOGFILE",
            fitstest::keyValue(dir / "work/demo-package.fits", 3, "HIERARCH ZEB PRO CATG"));
}

}  // namespace
