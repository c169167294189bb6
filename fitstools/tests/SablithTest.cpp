// Sablith as a program, with astropy's fitscheck as the independent oracle.
#include "FitsToolsFixture.h"

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using fitstest::editHeader;

// A primary image and two extensions (the second all zeros), checksums in every HDU.
std::string checkedProduct(const testsupport::TempDir& dir) {
  const std::string path = dir / "p.fits";
  fitstest::writeProduct(path, 4000, {1500});
  int status = 0;
  fitsfile* f = nullptr;
  fits_open_file(&f, path.c_str(), READWRITE, &status);
  long naxes[1] = {3000};
  fits_create_img(f, SHORT_IMG, 1, naxes, &status);  // data left zero
  for (int hdu = 1; hdu <= 3; ++hdu) {
    int type = 0;
    fits_movabs_hdu(f, hdu, &type, &status);
    fits_write_chksum(f, &status);
  }
  fits_close_file(f, &status);
  EXPECT_EQ(0, status);
  return path;
}

int fitscheck(const std::string& path) {
  std::string out;
  return testsupport::runProgram({"/usr/bin/fitscheck", path}, "", &out);
}

TEST(SablithTest, Verdicts) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    int code;
    std::string error;
  } cases[] = {
      {"intact", [](const std::string&) {}, 0, ""},
      {"primary without CHECKSUM",
       [](const std::string& p) {
         editHeader(p, 1, [](fitsfile* f, int* s) { fits_delete_key(f, "CHECKSUM", s); });
       },
       1, " : invalid checksum\n"},
      {"one data byte of an extension",
       [](const std::string& p) {
         std::string bytes = testsupport::readFile(p);
         // The first extension's data start right after its one header record.
         int status = 0;
         fitsfile* f = nullptr;
         fits_open_file(&f, p.c_str(), READONLY, &status);
         int type = 0;
         fits_movabs_hdu(f, 2, &type, &status);
         LONGLONG head = 0, data = 0, end = 0;
         fits_get_hduaddrll(f, &head, &data, &end, &status);
         fits_close_file(f, &status);
         bytes[static_cast<size_t>(data) + 10] ^= 0x01;
         testsupport::writeFile(p, bytes);
       },
       1, " : invalid checksum\n"},
      // All-zero data sum to 0, which in ones' complement equals 0xFFFFFFFF: a
      // CHECKSUM made from that DATASUM still closes the HDU, only DATASUM is wrong.
      {"wrong DATASUM after a correct primary",
       [](const std::string& p) {
         editHeader(p, 3, [](fitsfile* f, int* s) {
           fits_modify_key_str(f, "DATASUM", "4294967295", "&", s);
           fits_update_chksum(f, s);
         });
       },
       1, " : invalid datasum\n"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir("sablith");
    const std::string path = checkedProduct(dir);
    c.damage(path);
    const auto r = fitstest::runSplit(dir, {SABLITH_BIN, path});
    EXPECT_EQ(c.code, r.code) << c.what;
    EXPECT_EQ(c.code == 0 ? "" : path + c.error, r.err) << c.what;
    EXPECT_EQ("", r.out) << c.what;
    EXPECT_EQ(c.code == 0, fitscheck(path) == 0) << c.what;
  }
}

TEST(SablithTest, UsageAndUnreadableFile) {
  testsupport::TempDir dir("sablith2");
  auto r = fitstest::run({SABLITH_BIN});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("Usage: Sablith <filename>\n", r.output);
  testsupport::writeFile(dir / "not.fits", "plain text, not FITS\n");
  r = fitstest::run({SABLITH_BIN, dir / "not.fits"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(1, r.code);
  EXPECT_NE(std::string::npos, r.output.find("FITSIO status")) << r.output;
}

}  // namespace
