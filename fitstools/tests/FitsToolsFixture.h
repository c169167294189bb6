// Running the FITS tools as programs, and small FITS files made with cfitsio.
#pragma once

#include "TempDir.h"

#include <fitsio.h>

#include <functional>
#include <string>
#include <vector>

namespace fitstest {

struct Run {
  int code = -1;
  std::string output;  // standard output and standard error together
};

// Runs argv in directory cwd (empty: the test's own), with extra "NAME=value"
// environment entries.
Run run(const std::vector<std::string>& argv, const std::string& cwd = "",
        const std::vector<std::string>& env = {});

// Runs argv through sh so that standard output and standard error land in files of
// dir ("out", "err"); returns the exit code.
struct SplitRun {
  int code = -1;
  std::string out;
  std::string err;
};
SplitRun runSplit(const testsupport::TempDir& dir, const std::vector<std::string>& argv,
                  const std::string& cwd = "");

// Pellisk with the packaged encapsulation tool.
Run pellisk(const std::vector<std::string>& args, const std::string& cwd = "");

// A FITS file: an 8-bit primary image of primaryBytes and one 16-bit image
// extension per entry of extensions (its pixel count), with the given keywords
// ("KEY=value" strings) in the primary header. No checksums.
void writeProduct(const std::string& path, long primaryBytes, const std::vector<long>& extensions,
                  const std::vector<std::pair<std::string, std::string>>& primaryKeys = {});

// The header cards of HDU hdu (1 = primary) as cfitsio reads them.
std::vector<std::string> headerCards(const std::string& path, int hdu);
// The string value of keyword in HDU hdu, or "<missing>".
std::string keyValue(const std::string& path, int hdu, const std::string& keyword);

// Changes the header of HDU hdu (1 = primary) of path through cfitsio.
void editHeader(const std::string& path, int hdu, const std::function<void(fitsfile*, int*)>& edit);

// The number of HDUs cfitsio finds in path.
int hduCount(const std::string& path);

// The "*** Error:" lines of fitsverify on path, sorted.
std::vector<std::string> fitsverifyErrors(const std::string& path);

std::string randomBytes(size_t n, unsigned seed);

}  // namespace fitstest
