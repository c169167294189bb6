// A small FITS file (a primary image, an image extension, a binary table) made with
// cfitsio, a translation table in a private directory, and a run of the executor over
// them with its log captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ftuFTT.h"

namespace ftutest {

// The date text the runs write into HISTORY cards and marks.
constexpr const char* DATE = "2026-12-19T08:00:00";

// Writes the fixture: primary (16-bit 4x3 image) with OBJECT, EXPTIME (integer), RA
// (double), OBSERVER, FLAG (logical) and a COMMENT; extension 1 an image "SCI" with
// GAIN; extension 2 a binary table "CAT" (FLUX E, NAME 8A; 3 rows).
void writeFixture(const std::string& path);

// The cards of every HDU of a file, read with cfitsio, without END.
std::vector<std::vector<std::string>> readCards(const std::string& path);
// The value text of a keyword in an HDU (from 0) with cfitsio, a string without its
// quotes and trailing blanks; "" when absent.
std::string keyValue(const std::string& path, int hdu, const std::string& key);
// The texts of the HISTORY (or COMMENT) cards of an HDU, in order.
std::vector<std::string> commentary(const std::string& path, int hdu, const std::string& kind);
// The data of every HDU as bytes, to compare an output's data with its input's.
std::vector<std::string> dataUnits(const std::string& path);
// fitsverify's report when it finds errors in the file; "" when it finds none.
std::string fitsverifyErrors(const std::string& path);

class TranslationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the table text (written as table.ftt) into a fresh executor, which
  // translates into out/; FAILURE when the table does not load.
  utilSTAT load(const std::string& table);
  // Translates the fixture (or another file); the log at level 4 goes to log_.
  utilSTAT translate(const std::string& file = "");
  // A plug-in script in the directory, made executable; returns its path.
  std::string plugIn(const std::string& name, const std::string& body);
  // The texts of the executor's pushed errors, oldest first.
  std::vector<std::string> errors() const;
  bool logHas(const std::string& part) const { return log_.find(part) != std::string::npos; }
  std::string output() const { return dir_.file("out/in.fits"); }

  testsupport::TempDir dir_{"ftuTranslation"};
  std::string input_;
  std::unique_ptr<ftuFTT> ftt_;
  std::string log_;
};

}  // namespace ftutest
