// The declared-size walk against hand-built headers (each broken one names its HDU)
// and against cfitsio's own HDU addresses for files cfitsio wrote.
#include "utilFITS_SIZE.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files.h"
#include "TempDir.h"

namespace {

// Pads a card with blanks to the fixed 80 characters. The text must not be longer: the unsigned
// subtraction would wrap and the string constructor would throw.
std::string card(const std::string &text) { return text + std::string(80 - text.size(), ' '); }

// A header of the given cards plus END, padded to whole blocks.
std::string header(const std::vector<std::string> &cards) {
  std::string out;
  for (const std::string &c : cards) out += card(c);
  out += card("END");
  // Rounds up to a multiple of 2880: three cards and END are 320 bytes and become 2880, while an
  // exact multiple stays as it is. The fill is blanks, as a header requires.
  out.resize((out.size() + 2879) / 2880 * 2880, ' ');
  return out;
}

// Zero-filled data rounded up to whole blocks: 6000 bytes become 8640, and 0 gives an empty
// string.
std::string data(size_t bytes) { return std::string((bytes + 2879) / 2880 * 2880, '\0'); }

// Declares 60 x 50 samples of 16 bits, 6000 bytes, so it has to be followed by data(6000) to make
// a complete unit.
const std::string PRIMARY =
    header({"SIMPLE  =                    T", "BITPIX  =                   16",
            "NAXIS   =                    2", "NAXIS1  =                   60",
            "NAXIS2  =                   50", "EXTEND  =                    T"});

// Takes the values as header text, not numbers, so that a test can pass a negative or oversized
// one. The defaults with an naxis1 of "100" declare 4 x 100 x 10 = 4000 bytes. Note that gcount
// comes before naxis2.
std::string extension(const std::string &naxis1, const std::string &gcount = "1",
                      const std::string &naxis2 = "10") {
  return header({"XTENSION= 'IMAGE   '", "BITPIX  =                  -32",
                 "NAXIS   =                    2", "NAXIS1  = " + naxis1, "NAXIS2  = " + naxis2,
                 "PCOUNT  =                    0", "GCOUNT  = " + gcount});
}

// Primary 2880 + 6000 bytes of data (3 blocks), extension 2880 + 4000 (2 blocks).
const std::string WHOLE = PRIMARY + data(6000) + extension("100") + data(4000);

// Counts whole blocks: the first case has 1 + 3 for the primary and 1 + 2 for the extension, hence
// 7 * 2880. For random groups the size is GCOUNT x (PCOUNT + NAXIS2) = 20 x (3 + 100) = 2060
// bytes, one block after the header; multiplying by the zero NAXIS1 would give no data at all.
TEST(FitsDeclaredSizeTest, SizesEveryHduFromItsHeader) {
  testsupport::TempDir dir;
  struct Case {
    const char *name;
    std::string content;
    long long declared;
    long long trailing;
  } cases[] = {
      {"image and extension", WHOLE, 7 * 2880, 0},
      {"trailing bytes that start no extension", WHOLE + std::string(100, 'x'),
       static_cast<long long>(WHOLE.size()), 100},
      {"random groups leave NAXIS1 out",
       header({"SIMPLE  =                    T", "BITPIX  =                    8",
               "NAXIS   =                    2", "NAXIS1  =                    0",
               "NAXIS2  =                  100", "GROUPS  =                    T",
               "PCOUNT  =                    3", "GCOUNT  =                   20"}) +
           data(20 * 103),
       2 * 2880, 0},
      {"no data, comment after the value",
       header({"SIMPLE  =                    T / conforms", "BITPIX  =                    8",
               "NAXIS   =                    0 / none"}),
       2880, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(dir / "f.fits", c.content);
    utilFitsLayout layout = utilFitsDeclaredSize(dir / "f.fits");
    EXPECT_TRUE(layout.ok()) << layout.error;
    EXPECT_EQ(layout.declaredSize, c.declared);
    EXPECT_EQ(layout.trailingBytes, c.trailing);
    // Declared and trailing bytes together must account for the whole file.
    EXPECT_EQ(layout.fileSize, static_cast<long long>(c.content.size()));
  }
}

// Expected offsets follow from the block layout: the primary ends at 11520 and the extension's
// header at 14400. With NAXIS1 200 the extension declares 8000 bytes, padded to 8640, so its end
// is 14400 + 8640 = 23040, while the file stops at 20160.
TEST(FitsDeclaredSizeTest, RefusesBrokenInputNamingTheHdu) {
  testsupport::TempDir dir;
  std::string noEnd = PRIMARY;
  // The five blanks in the search text keep it from matching the tail of EXTEND, which has two
  // blanks before its equals sign. Without END the header runs on through the data to the end of
  // the file, 2880 + 8640 = 11520.
  noEnd.replace(noEnd.find("END     "), 3, "   ");
  struct Case {
    const char *name;
    std::string content;
    const char *error;  // the message's tail after the file name
  } cases[] = {
      {"empty", "", "HDU 1: empty file"},
      {"zeros", std::string(2880, '\0'), "HDU 1: not a FITS file"},
      {"cut at a block boundary", WHOLE.substr(0, 3 * 2880),
       "HDU 1: file ends at byte 8640, before the declared end 11520"},
      {"cut inside the extension's header", WHOLE.substr(0, 4 * 2880 + 1000),
       "HDU 2: file ends at byte 12520 inside the header"},
      {"cut inside the last data block", WHOLE.substr(0, WHOLE.size() - 10), "HDU 2: file ends"},
      {"END blanked", noEnd + data(6000), "HDU 1: file ends at byte 11520 inside the header"},
      {"declared size grown", PRIMARY + data(6000) + extension("200") + data(4000),
       "HDU 2: file ends at byte 20160, before the declared end 23040"},
      {"NAXIS1 2147483647 in an extension",
       PRIMARY + data(6000) + extension("2147483647") + data(4000),
       "HDU 2: file ends at byte 20160, before the declared end 85899360960"},
      {"GCOUNT 99999999", PRIMARY + data(6000) + extension("100", "99999999") + data(4000),
       "HDU 2: file ends at byte 20160, before the declared end"},
      {"overflowing size",
       PRIMARY + data(6000) + extension("100", "9223372036854775807") + data(4000),
       "HDU 2: declared data size overflows"},
      {"negative NAXIS2", PRIMARY + data(6000) + extension("100", "1", "-10") + data(4000),
       "HDU 2: negative NAXIS2 -10"},
      {"bad BITPIX",
       header({"SIMPLE  =                    T", "BITPIX  =                   12",
               "NAXIS   =                    0"}),
       "HDU 1: bad value of BITPIX: '12'"},
      {"missing NAXISn",
       header({"SIMPLE  =                    T", "BITPIX  =                    8",
               "NAXIS   =                    1"}),
       "HDU 1: missing NAXIS1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "broken.fits";
    testsupport::writeFile(path, c.content);
    utilFitsLayout layout = utilFitsDeclaredSize(path);
    ASSERT_FALSE(layout.ok());
    // rfind from position 0 can match only at the start, so this is a prefix test: a case may give
    // just the beginning of the message.
    EXPECT_EQ(layout.error.rfind(path + ": " + c.error, 0), 0u) << layout.error;
    EXPECT_EQ(layout.error.find('\n'), std::string::npos);
  }
  // A missing file and a directory must come back as failed layouts too.
  EXPECT_FALSE(utilFitsDeclaredSize(dir / "missing.fits").ok());
  EXPECT_FALSE(utilFitsDeclaredSize(dir.path()).ok());
}

// Writes a primary image, a binary table with a variable-length heap and an image
// extension through cfitsio, then compares every HDU's offsets with cfitsio's.
TEST(FitsDeclaredSizeTest, AgreesWithCfitsioOnFilesItWrote) {
  testsupport::TempDir dir;
  std::string path = dir / "c.fits";
  // cfitsio calls do nothing once status is positive, so the whole sequence can be checked once
  // after closing.
  int status = 0;
  fitsfile *f = nullptr;
  fits_create_file(&f, path.c_str(), &status);
  long primary[2] = {33, 17};
  fits_create_img(f, SHORT_IMG, 2, primary, &status);
  // A variable-length column of 32-bit integers: the row holds a descriptor and the values go to
  // the heap, which the header counts in PCOUNT.
  char *types[] = {const_cast<char *>("1PJ")};
  char *names[] = {const_cast<char *>("V")};
  fits_create_tbl(f, BINARY_TBL, 0, 1, names, types, nullptr, "T", &status);
  std::vector<int> row(1000, 7);
  // Row r stores r * 200 values, 3000 in total or 12000 bytes of heap, against 40 bytes of
  // descriptors. A walk that left out PCOUNT would therefore miss the next HDU by several blocks.
  // The last row uses all 1000 elements of the vector.
  for (long r = 1; r <= 5; ++r)
    fits_write_col(f, TINT, 1, r, 1, static_cast<long>(r * 200), row.data(), &status);
  long image[3] = {7, 5, 3};
  fits_create_img(f, DOUBLE_IMG, 3, image, &status);
  // Closing writes the final headers and padding, so it must come before the file is measured.
  fits_close_file(f, &status);
  ASSERT_EQ(status, 0);

  utilFitsLayout layout = utilFitsDeclaredSize(path);
  ASSERT_TRUE(layout.ok()) << layout.error;
  ASSERT_EQ(layout.hdus.size(), 3u);
  fits_open_file(&f, path.c_str(), READONLY, &status);
  for (int n = 1; n <= 3; ++n) {
    int type = 0;
    LONGLONG head = 0, start = 0, end = 0;
    fits_movabs_hdu(f, n, &type, &status);
    fits_get_hduaddrll(f, &head, &start, &end, &status);
    // cfitsio numbers HDUs from 1, the vector from 0.
    const utilFitsHdu &hdu = layout.hdus[n - 1];
    EXPECT_EQ(hdu.headerOffset, head) << "HDU " << n;
    EXPECT_EQ(hdu.headerOffset + hdu.headerBytes, start) << "HDU " << n;
    // cfitsio's end address includes the padding of the last data block, so end() must include it
    // as well.
    EXPECT_EQ(hdu.end(), end) << "HDU " << n;
  }
  fits_close_file(f, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(layout.declaredSize, layout.fileSize);
}

}  // namespace
