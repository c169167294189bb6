// The frame check command against fitsverify's verdicts on small hand-made headers.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Builds small FITS headers by hand, writes each to a file and checks which marker the command
// prints for it.
std::string header(const std::vector<std::string>& cards) {
  std::string h;
  // Adding 80 blanks and cutting at 80 pads a short card and trims a long one.
  for (std::string c : cards) h += c.append(80, ' ').substr(0, 80);
  h += std::string("END").append(77, ' ');
  // Four cards and END take 400 bytes, so 2480 blanks follow. The outer modulo adds nothing to a
  // header that already fills its block.
  h.append((2880 - h.size() % 2880) % 2880, ' ');
  return h;
}

// NAXIS is 0, so the header alone is a complete file.
const std::vector<std::string> PRIMARY = {
    "SIMPLE  =                    T", "BITPIX  =                    8",
    "NAXIS   =                    0", "EXTEND  =                    T"};

struct Case {
  const char* what;
  std::string content;
  const char* marker;
};

TEST(QuzFrameCheckTest, PrintsOneMarkerForFitsverifysVerdict) {
  std::vector<std::string> twice = PRIMARY;
  twice.push_back("MJD-OBS =              55000.5");
  twice.push_back("MJD-OBS =              55000.5");
  const Case cases[] = {
      {"clean", header(PRIMARY), "QUZ_FRAME_OK"},
      {"a keyword twice is a warning", header(twice), "QUZ_FRAME_NOK"},
      {"a bad BITPIX is an error",
       header({"SIMPLE  =                    T", "BITPIX  =                   13",
               "NAXIS   =                    0"}),
       "QUZ_FRAME_BAD"},
      {"not FITS at all", "plain text\n", "QUZ_FRAME_BAD"},
  };
  testsupport::TempDir dir("framecheck");
  for (const Case& c : cases) {
    const std::string path = dir / "frame.fits";
    testsupport::writeFile(path, c.content, 0644);
    std::string out;
    // The command exits with 0 even for a bad frame; the verdict is in the marker alone.
    EXPECT_EQ(0, testsupport::runProgram({QUZ_FRAME_CHECK, path}, "", &out)) << c.what;
    EXPECT_NE(std::string::npos, out.find(std::string(c.marker) + "\n")) << c.what << "\n" << out;
  }
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram({QUZ_FRAME_CHECK, dir / "missing.fits"}, "", &out));
  EXPECT_NE(std::string::npos, out.find("QUZ_FRAME_BAD")) << out;
  // Without a file argument there is no verdict, and the exit status is non-zero.
  EXPECT_NE(0, testsupport::runProgram({QUZ_FRAME_CHECK}, "", &out));
}

}  // namespace
