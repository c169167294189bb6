// The driver refuses a file that holds less than its headers declare before the
// loader reads it: status 2, one message naming the file and the HDU, the input
// unchanged and no output written.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "FitsBrokenInputs.h"
#include "TempDir.h"

namespace {

// Writes the intact file from which the broken inputs are derived: a 4 x 3 primary image and two
// extensions of 3000 and 500 shorts. Their 6000 and 1000 bytes of data take three records of 2880
// bytes and one.
void writeThreeHdus(const std::string& path) {
  int status = 0;
  fitsfile* f = nullptr;
  fits_create_file(&f, path.c_str(), &status);
  long primary[2] = {4, 3};
  fits_create_img(f, SHORT_IMG, 2, primary, &status);
  fits_write_key_str(f, "OBJECT", "NGC 1", "target", &status);
  for (long pixels : {3000L, 500L}) {
    fits_create_img(f, SHORT_IMG, 1, &pixels, &status);
    std::vector<short> values(static_cast<size_t>(pixels), 5);
    fits_write_img(f, TSHORT, 1, pixels, values.data(), &status);
  }
  fits_close_file(f, &status);
  ASSERT_EQ(0, status);
}

TEST(FtuBrokenInputTest, RefusedBeforeAnythingIsWritten) {
  testsupport::TempDir dir("ftubroken");
  writeThreeHdus(dir / "good.fits");
  testsupport::writeFile(dir / "table.ftt",
                         "DICTIONARY\nPROGID | string | programme\nEND_DICTIONARY\n"
                         "ADD | 0 | PROGID | | | | VALUE.CONST = 1\n");
  for (const fitstest::BrokenInput& input : fitstest::brokenInputs(dir / "good.fits")) {
    SCOPED_TRACE(input.what);
    // A new directory for each input, so that the files of one case cannot be taken for those of
    // another.
    testsupport::TempDir work("ftubrokenrun");
    testsupport::writeFile(work / "in.fits", input.bytes);
    ASSERT_EQ(0, ::mkdir((work / "out").c_str(), 0700));
    std::string output;
    // timeout ends a run that hangs after 20 seconds; its own status is then 124 and fails the
    // check for 2.
    const int code =
        testsupport::runProgram({"/usr/bin/timeout", "20", FTU_DRIVER, "-t", dir / "table.ftt",
                                 "-o", work / "out", work / "in.fits"},
                                "", &output);
    EXPECT_EQ(2, code) << output;
    EXPECT_NE(std::string::npos, output.find("Translation failed for file: " + (work / "in.fits")))
        << output;
    // An input with hdu 0 has no HDU to be named, so only the general message is required.
    if (input.hdu != 0) {
      EXPECT_NE(std::string::npos,
                output.find(work / "in.fits" + ": HDU " + std::to_string(input.hdu) + ": "))
          << output;
    }
    EXPECT_EQ(input.bytes, testsupport::readFile(work / "in.fits"));
    // Listing the directory also catches a partial file left under another name.
    EXPECT_EQ(std::vector<std::string>{}, testsupport::entryNames(work / "out"));
  }
}

}  // namespace
