/*
 * Runs the ftu program as a child process on two fixture files and judges it by its exit status,
 * its messages and the headers it leaves. The tests go through output into a directory,
 * translation in place, a repeated run and wrong arguments. The inputs and the table are written
 * anew for each test, so a translation in place does not reach the next one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"
#include "TranslationFixture.h"

namespace ftutest {
namespace {

// The fields of a row are action, source header, source key, target header, target key, conversion
// function and then the value sources.
const char* const TABLE =
    "# the observer's programme, and the target copied into the science extension\n"
    "DICTIONARY\n"
    "PROGID   | string | programme\n"
    "TARGNAME | string | target\n"
    "END_DICTIONARY\n"
    "ADD    | 0 | PROGID | | | | VALUE.CONST = 60.A-9000\n"
    "COPY   | 0 | OBJECT | 1 | TARGNAME |\n"
    "REMOVE | 0 | FLAG   | | |\n";

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFixture(dir_.file("a.fits"));
    writeFixture(dir_.file("b.fits"));
    testsupport::writeFile(dir_.file("table.ftt"), TABLE);
  }
  // Runs ftu in the test directory.
  int ftu(const std::string& arguments, std::string* output) {
    // The directory arrives as $0 and the driver as $1, so their paths need no quoting, while
    // arguments becomes part of the command and is split by the shell. With exec the status is
    // that of the driver itself.
    return testsupport::runProgram(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" " + arguments, dir_.path(), FTU_DRIVER}, "",
        output);
  }
  testsupport::TempDir dir_{"ftuDriver"};
};

TEST_F(DriverTest, TranslatesTwoFilesIntoADirectory) {
  mkdir(dir_.file("out").c_str(), 0700);
  std::string output;
  ASSERT_EQ(0, ftu("-t table.ftt -o out a.fits b.fits", &output)) << output;
  for (const char* name : {"out/a.fits", "out/b.fits"}) {
    const std::string file = dir_.file(name);
    EXPECT_EQ("", fitsverifyErrors(file)) << name;
    std::string header;
    ASSERT_EQ(0, testsupport::runProgram({"/usr/bin/fitsheader", file}, "", &header)) << header;
    EXPECT_NE(std::string::npos, header.find("PROGID  = '60.A-9000'")) << header;
    // FITS pads a string value to eight characters inside its quotes, hence the blanks after NGC
    // 1.
    EXPECT_NE(std::string::npos, header.find("TARGNAME= 'NGC 1   '")) << header;
    EXPECT_EQ(std::string::npos, header.find("FLAG    =")) << header;
    EXPECT_NE(std::string::npos, header.find("HISTORY FTU-2_5_2/")) << header;
    EXPECT_NE(std::string::npos, header.find("/table.ftt")) << header;
  }
  EXPECT_NE(std::string::npos,
            output.find("Translation carried out successfully for file: a.fits"));
  // The inputs are untouched.
  EXPECT_EQ("", keyValue(dir_.file("a.fits"), 0, "PROGID"));
}

TEST_F(DriverTest, InPlaceThenRefusedThenForced) {
  std::string output;
  ASSERT_EQ(0, ftu("-t table.ftt a.fits", &output)) << output;
  EXPECT_EQ("60.A-9000", keyValue(dir_.file("a.fits"), 0, "PROGID"));
  EXPECT_EQ("", fitsverifyErrors(dir_.file("a.fits")));

  // The first run left its mark in a.fits, so the same table is now refused.
  EXPECT_EQ(2, ftu("-t table.ftt a.fits", &output));
  EXPECT_NE(std::string::npos, output.find("has already been translated with the FTT: table.ftt"))
      << output;
  EXPECT_NE(std::string::npos, output.find("Translation failed for file: a.fits."));

  ASSERT_EQ(0, ftu("-force -nohistory -t ./table.ftt a.fits", &output)) << output;
  EXPECT_EQ("", fitsverifyErrors(dir_.file("a.fits")));
}

TEST_F(DriverTest, FailuresAndUsage) {
  std::string output;
  // One failed file is enough for status 2, although the other is translated.
  EXPECT_EQ(2, ftu("-t table.ftt missing.fits a.fits", &output));
  EXPECT_NE(std::string::npos, output.find("Could not locate FITS file: missing.fits.")) << output;
  EXPECT_EQ("60.A-9000", keyValue(dir_.file("a.fits"), 0, "PROGID")) << "the other file goes on";

  // Status 1 stands for a run that cannot start: no table or no file given, a bad option or level,
  // an unreadable table, or an output directory that does not exist.
  const struct {
    const char* arguments;
    int status;
  } cases[] = {{"a.fits", 1},
               {"-t table.ftt", 1},
               {"-v 9 -t table.ftt a.fits", 1},
               {"-bogus -t table.ftt a.fits", 1},
               {"-t none.ftt a.fits", 1},
               {"-t table.ftt -o nodir a.fits", 1}};
  for (const auto& c : cases) EXPECT_EQ(c.status, ftu(c.arguments, &output)) << c.arguments;
}

}  // namespace
}  // namespace ftutest
