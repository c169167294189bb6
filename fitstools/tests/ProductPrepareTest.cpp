// productPrepare as a program; after each success Sablith, fitsverify and
// astropy's fitscheck must agree that the checksums hold.
#include "FitsToolsFixture.h"

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Compares the whole eight-column keyword field, padding the name with blanks, so that ASSOC1 does
// not match ASSOC10. Names longer than eight characters are cut and cannot be told apart.
int countCards(const std::vector<std::string>& cards, const std::string& keyword) {
  int n = 0;
  for (const auto& c : cards) {
    if (c.compare(0, 8, (keyword + "        ").substr(0, 8)) == 0) ++n;
  }
  return n;
}

// Sablith needs checksums in every HDU, so callers must have run productPrepare on each of them
// first. The checks do not stop at a failure, so all three verdicts are reported.
void expectVerified(const std::string& path) {
  auto r = fitstest::run({SABLITH_BIN, path});
  EXPECT_EQ(0, r.code) << "Sablith: " << r.output;
  r = fitstest::run({"/usr/bin/fitsverify", "-q", path});
  EXPECT_EQ(0, r.code) << "fitsverify: " << r.output;
  r = fitstest::run({"/usr/bin/fitscheck", path});
  EXPECT_EQ(0, r.code) << "fitscheck: " << r.output;
}

// Runs the program with args as given; they start with the FITS file name, not the program name.
fitstest::Run prepare(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {PRODUCT_PREPARE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return fitstest::run(argv);
}

TEST(ProductPrepareTest, Help) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"f.fits", "0"}}) {
    const auto r = prepare(args);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(std::string("Usage: ") + PRODUCT_PREPARE_BIN +
                  " filename header arcfile [origfile]\n\n"
                  "Prepare file for phase3 ingestion, adding\n"
                  "the keywords arcfile and origfile to the specified header:\n"
                  "0=main header, 1=first extension...\n\n",
              r.output);
  }
}

TEST(ProductPrepareTest, KeywordsAndChecksums) {
  // The longest value accepted; RefusedValuesLeaveTheFileUntouched tries 51.
  const std::string arc50(50, 'a');
  // The header argument counts from 0 and hdu from 1, so "1" goes with hdu 2. The ASSOC keywords
  // are followed only up to the first gap: without ASSOC2, ASSOC1 is upper-cased and ASSOC3 stays
  // "later". ORIGFILE is not written when a further argument follows it.
  struct Case {
    const char* what;
    Keys keys;
    std::vector<std::string> tail;  // arguments after the file name
    int hdu;                        // cfitsio number of the edited HDU
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"no PRODCATG, no ASSOC",
       {},
       {"0", "ZEB.2026-12-19T00:00:00.000.fits"},
       1,
       {{"ARCFILE", "ZEB.2026-12-19T00:00:00.000.fits"}, {"ORIGFILE", "<missing>"}}},
      {"ASSOC2 missing",
       {{"PRODCATG", "science.Image"}, {"ASSOC1", "ancillary.txt"}, {"ASSOC3", "later"}},
       {"0", "arc.fits", "orig.fits"},
       1,
       {{"PRODCATG", "SCIENCE.IMAGE"},
        {"ASSOC1", "ANCILLARY.TXT"},
        {"ASSOC3", "later"},
        {"ARCFILE", "arc.fits"},
        {"ORIGFILE", "orig.fits"}}},
      {"arcfile of 50", {}, {"0", arc50}, 1, {{"ARCFILE", arc50}}},
      {"five arguments",
       {},
       {"0", "arc.fits", "orig.fits", "extra"},
       1,
       {{"ARCFILE", "arc.fits"}, {"ORIGFILE", "<missing>"}}},
      {"first extension",
       {},
       {"1", "ext.fits", "o.fits"},
       2,
       {{"ARCFILE", "ext.fits"}, {"ORIGFILE", "o.fits"}}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir("prepare");
    const std::string path = dir / "product.fits";
    // Makes three HDUs, a primary and two extensions, which the loop over the other HDUs below
    // relies on.
    fitstest::writeProduct(path, 3000, {100, 2000}, c.keys);
    std::vector<std::string> args = {path};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    const auto r = prepare(args);
    ASSERT_EQ(0, r.code) << c.what << ": " << r.output;
    EXPECT_EQ("", r.output) << c.what;
    for (const auto& kv : c.expected) {
      EXPECT_EQ(kv.second, fitstest::keyValue(path, c.hdu, kv.first)) << c.what << " " << kv.first;
    }
    // keyValue reports an absent keyword as "<missing>", so this checks presence only; the values
    // are verified at the end.
    EXPECT_NE("<missing>", fitstest::keyValue(path, c.hdu, "DATASUM")) << c.what;
    EXPECT_NE("<missing>", fitstest::keyValue(path, c.hdu, "CHECKSUM")) << c.what;
    // Sablith checks every HDU; the others get theirs here so that it can.
    std::string out;
    for (int other = 1; other <= 3; ++other) {
      // Another run on the edited HDU would replace its ARCFILE with "x" and renew the very
      // checksum being tested.
      if (other == c.hdu) continue;
      ASSERT_EQ(0, testsupport::runProgram(
                       {PRODUCT_PREPARE_BIN, path, std::to_string(other - 1), "x"}, "", &out));
    }
    expectVerified(path);
  }
}

TEST(ProductPrepareTest, SecondRunReplacesAndRecomputesOnlyChecksum) {
  testsupport::TempDir dir("prepare2");
  const std::string path = dir / "product.fits";
  // No extensions, so preparing header 0 alone is enough for expectVerified.
  fitstest::writeProduct(path, 2880, {});
  ASSERT_EQ(0, prepare({path, "0", "first.fits", "orig1.fits"}).code);
  const std::string datasum = fitstest::keyValue(path, 1, "DATASUM");
  const std::string checksum = fitstest::keyValue(path, 1, "CHECKSUM");

  const auto r = prepare({path, "0", "second.fits", "orig2.fits"});
  ASSERT_EQ(0, r.code) << r.output;
  const auto cards = fitstest::headerCards(path, 1);
  // A count of one shows that the second run replaced the cards instead of appending new ones.
  EXPECT_EQ(1, countCards(cards, "ARCFILE"));
  EXPECT_EQ(1, countCards(cards, "ORIGFILE"));
  EXPECT_EQ(1, countCards(cards, "DATASUM"));
  EXPECT_EQ(1, countCards(cards, "CHECKSUM"));
  EXPECT_EQ("second.fits", fitstest::keyValue(path, 1, "ARCFILE"));
  // DATASUM covers the data alone, which did not change, while CHECKSUM covers the whole HDU and
  // so follows the new header values.
  EXPECT_EQ(datasum, fitstest::keyValue(path, 1, "DATASUM"));
  EXPECT_NE(checksum, fitstest::keyValue(path, 1, "CHECKSUM"));
  expectVerified(path);
}

TEST(ProductPrepareTest, RefusedValuesLeaveTheFileUntouched) {
  testsupport::TempDir dir("prepare3");
  const std::string path = dir / "product.fits";
  // A lower-case PRODCATG would be upper-cased by a successful run, so an edit made before the
  // refusal would show in the byte comparison.
  fitstest::writeProduct(path, 100, {10}, {{"PRODCATG", "lower"}});
  const std::string before = testsupport::readFile(path);
  const std::string arc51(51, 'b');
  // In the second case ARCFILE is acceptable and only ORIGFILE is too long, so both values must be
  // checked before either is written.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{path, "0", arc51},
       "Keyword value too long: the maximum allowed length is 50 characters\n"
       "Illegal keyword value: ARCFILE = " +
           arc51},
      {{path, "0", "arc.fits", arc51},
       "Keyword value too long: the maximum allowed length is 50 characters\n"
       "Illegal keyword value: ORIGFILE = " +
           arc51},
  };
  for (const auto& c : cases) {
    const auto r = prepare(c.args);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(c.message, r.output);
    EXPECT_EQ(before, testsupport::readFile(path));
  }
}

TEST(ProductPrepareTest, HeaderPastTheLastHdu) {
  testsupport::TempDir dir("prepare4");
  const std::string path = dir / "product.fits";
  fitstest::writeProduct(path, 100, {10});
  const std::string before = testsupport::readFile(path);
  // The file has two HDUs, numbered 0 and 1 for the program, so 2 is the first number past the
  // end.
  const auto r = prepare({path, "2", "arc.fits"});
  // The exit status is cfitsio's own; 107 is its END_OF_FILE.
  EXPECT_EQ(107, r.code);
  EXPECT_NE(std::string::npos, r.output.find("FITSIO status = 107")) << r.output;
  EXPECT_EQ(before, testsupport::readFile(path));
}

// A header value that fails after the category was upper-cased: the run is refused
// with cfitsio's status and the category is not left changed behind it.
TEST(ProductPrepareTest, ValueRefusedLateLeavesTheFileUntouched) {
  testsupport::TempDir dir("prepare5");
  const std::string path = dir / "product.fits";
  fitstest::writeProduct(path, 100, {10}, {{"PRODCATG", "lower"}, {"ASSOC1", "bad"}});
  std::string bytes = testsupport::readFile(path);
  // The keyword is padded to eight columns, so the value indicator "= " starts at offset 8 of the
  // card. Overwriting it with two blanks keeps the file length and the card boundaries.
  const size_t card = bytes.find("ASSOC1  = 'bad");
  ASSERT_NE(std::string::npos, card);
  bytes.replace(card + 8, 2, "  ");  // no value indicator: a value cfitsio cannot read
  testsupport::writeFile(path, bytes);
  const auto r = prepare({path, "0", "arc.fits"});
  EXPECT_NE(0, r.code);
  // Status 1 is what a too long value gives; this failure must come through with cfitsio's status
  // instead.
  EXPECT_NE(1, r.code);
  EXPECT_NE(std::string::npos, r.output.find("FITSIO status")) << r.output;
  // Compared as a bool so that a failure does not print the whole binary file.
  EXPECT_TRUE(bytes == testsupport::readFile(path)) << "the file was changed";
}

}  // namespace
