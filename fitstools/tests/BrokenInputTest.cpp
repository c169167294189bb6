// Every FITS tool refuses a file that holds less than its headers declare: at once,
// with a non-zero status and one message naming the file and the HDU, leaving the
// input byte for byte as it was and writing nothing.
#include "FitsBrokenInputs.h"
#include "FitsToolsFixture.h"

#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BrokenInputTest, EveryToolRefusesAtOnceAndLeavesTheInput) {
  testsupport::TempDir dir("fitsbroken");
  fitstest::writeProduct(dir / "good.fits", 4000, {3000, 1500});
  const std::vector<fitstest::BrokenInput> inputs = fitstest::brokenInputs(dir / "good.fits");
  EXPECT_EQ(std::vector<std::string>{}, fitstest::fitsverifyErrors(dir / "good.fits"));
  // fitsverify, the independent oracle, finds each of them broken.
  for (const fitstest::BrokenInput& input : inputs) {
    testsupport::writeFile(dir / "oracle.fits", input.bytes);
    EXPECT_NE(std::vector<std::string>{}, fitstest::fitsverifyErrors(dir / "oracle.fits"))
        << input.what;
  }
  struct Tool {
    const char* name;
    std::vector<std::string> argv;  // the input is appended, then tail
    std::vector<std::string> tail;
  } tools[] = {
      {"Sablith", {SABLITH_BIN}, {}},
      {"Dorrun", {DORRUN_BIN}, {}},
      {"productPrepare", {PRODUCT_PREPARE_BIN}, {"1", "ZEB.2026-12-19T00:00:00.000.fits"}},
  };
  for (const Tool& tool : tools) {
    for (const fitstest::BrokenInput& input : inputs) {
      SCOPED_TRACE(std::string(tool.name) + ": " + input.what);
      testsupport::TempDir work("fitsbrokenrun");
      const std::string path = work / "in.fits";
      testsupport::writeFile(path, input.bytes);
      // A tool that believed the header would read for a minute: 20 s is a failure.
      std::vector<std::string> argv = {"/usr/bin/timeout", "20"};
      argv.insert(argv.end(), tool.argv.begin(), tool.argv.end());
      argv.push_back(path);
      argv.insert(argv.end(), tool.tail.begin(), tool.tail.end());
      const fitstest::Run r = fitstest::run(argv, work.path());
      if (input.hdu == 0) {
        EXPECT_EQ(END_OF_FILE, r.code) << r.output;
        EXPECT_NE(std::string::npos, r.output.find("FITSIO status = 107")) << r.output;
      } else {
        EXPECT_EQ(1, r.code) << r.output;
        EXPECT_EQ(path + ": HDU " + std::to_string(input.hdu) + ": ",
                  r.output.substr(0, path.size() + 9))
            << r.output;
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
      }
      EXPECT_EQ(input.bytes, testsupport::readFile(path));
      EXPECT_EQ(std::vector<std::string>{"in.fits"}, testsupport::entryNames(work.path()));
    }
  }
}

}  // namespace
