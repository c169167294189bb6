/*
 * Checks the record sums and their ASCII encoding against known values and against cfitsio. Random
 * input comes from set seeds, so a failure can be repeated. The exchanging and the read-only sum
 * are held to the same results, and the buffer is examined after each of them.
 */
#include "ftuRecordChecksum.h"

#include "Files.h"
#include "TempDir.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using ftu::FTU_RECORD_BYTES;

std::vector<unsigned char> randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(gen());
  return v;
}

TEST(RecordChecksumTest, EncodingOfKnownSums) {
  // For all ones each byte gives 255 / 4 + 0x30 = 0x6F, 'o', and the remainder 3 makes the first
  // character 'r'. The rotation then brings the last 'o' to the front. In 0x12345678 the byte 0x34
  // starts as four 0x3D, which is punctuation, so each pair moves apart to 0x41 and 0x39, 'A' and
  // '9'.
  struct Case {
    std::uint32_t sum;
    int complement;
    const char* ascii;
  } cases[] = {
      {0, 0, "0000000000000000"},
      {0, 1, "orrrrooooooooooo"},
      {0xFFFFFFFFu, 0, "orrrrooooooooooo"},
      {0x12345678u, 0, "N6AGN49EN4AEN49E"},
  };
  for (const auto& c : cases) {
    char out[17];
    // Without the filler, a NUL that happened to be there could hide an absent terminator.
    std::memset(out, 'x', sizeof out);
    ftu::ffesum(c.sum, c.complement, out);
    EXPECT_STREQ(c.ascii, out) << std::hex << c.sum << " complement " << c.complement;
  }
}

TEST(RecordChecksumTest, EncodingAgreesWithCfitsio) {
  std::mt19937 gen(37);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t sum = gen();
    for (int complement : {0, 1}) {
      char ours[17];
      char theirs[17];
      ftu::ffesum(sum, complement, ours);
      ::ffesum(sum, complement, theirs);
      ASSERT_STREQ(theirs, ours) << std::hex << sum << " complement " << complement;
    }
  }
}

TEST(RecordChecksumTest, SumCarriesOverCallsAndExchangesTheBuffer) {
  auto two = randomBytes(2 * FTU_RECORD_BYTES, 1);
  const auto original = two;
  // Copied before the first call, because ffcsum leaves its buffer exchanged and a second pass
  // over it would sum other words.
  auto split = two;

  std::uint32_t whole = 0;
  ftu::ffcsum(two.data(), 2, &whole);
  std::uint32_t parts = 0;
  ftu::ffcsum(split.data(), 1, &parts);
  ftu::ffcsum(split.data() + FTU_RECORD_BYTES, 1, &parts);
  EXPECT_EQ(whole, parts);
  EXPECT_NE(0u, whole);

  // Left byte-exchanged, word by word.
  for (size_t i = 0; i < two.size(); i += 2) {
    ASSERT_EQ(original[i], two[i + 1]);
    ASSERT_EQ(original[i + 1], two[i]);
  }

  // A zero sum must stay zero and not turn into all ones, the other zero of ones' complement.
  std::vector<unsigned char> zeros(FTU_RECORD_BYTES, 0);
  std::uint32_t sum = 0;
  ftu::ffcsum(zeros.data(), 1, &sum);
  EXPECT_EQ(0u, sum);
}

TEST(RecordChecksumTest, AllOnesRecordKeepsAllOnes) {
  // The largest carries: 720 words of 0xFFFF in each half, on top of a sum of all
  // ones. In ones' complement, all ones added to all ones stays all ones.
  std::vector<unsigned char> ones(FTU_RECORD_BYTES, 0xFF);
  std::uint32_t sum = 0xFFFFFFFFu;
  ftu::ffcsum(ones.data(), 1, &sum);
  EXPECT_EQ(0xFFFFFFFFu, sum);

  // From zero, each half reaches 720 * 0xFFFF = 0x2CFFD30, and folding gives 0xFD30 + 0x2CF =
  // 0xFFFF.
  std::uint32_t fresh = 0;
  std::vector<unsigned char> again(FTU_RECORD_BYTES, 0xFF);
  ftu::ffcsum(again.data(), 1, &fresh);
  EXPECT_EQ(0xFFFFFFFFu, fresh);
  std::uint32_t readOnly = 0xFFFFFFFFu;
  // The buffer was exchanged by the call above, but pairs of 0xFF read the same either way.
  ftu::ftuRecordSum(again.data(), 1, &readOnly);
  EXPECT_EQ(0xFFFFFFFFu, readOnly);
}

// The data sum cfitsio computes for an 8-bit image of the given bytes, and the
// bytes of its data unit as they stand in the file.
struct CfitsioDataUnit {
  unsigned long datasum = 0;
  std::vector<unsigned char> unit;
};

CfitsioDataUnit cfitsioDataSum(const std::string& path, std::vector<unsigned char> pixels) {
  int status = 0;
  fitsfile* f = nullptr;
  long naxes[1] = {static_cast<long>(pixels.size())};
  // The "!" lets cfitsio replace an existing file, as the caller uses one path for all sizes.
  fits_create_file(&f, ("!" + path).c_str(), &status);
  fits_create_img(f, BYTE_IMG, 1, naxes, &status);
  fits_write_img(f, TBYTE, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
  fits_write_chksum(f, &status);
  CfitsioDataUnit out;
  unsigned long hdusum = 0;
  fits_get_chksum(f, &out.datasum, &hdusum, &status);
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  fits_get_hduaddrll(f, &headStart, &dataStart, &dataEnd, &status);
  fits_close_file(f, &status);
  EXPECT_EQ(0, status);
  // Read after the close, when cfitsio has written out its buffers.
  const std::string file = testsupport::readFile(path);
  out.unit.assign(file.begin() + dataStart, file.begin() + dataEnd);
  return out;
}

TEST(RecordChecksumTest, DataSumAgreesWithCfitsio) {
  testsupport::TempDir dir("ftucsum");
  for (size_t size :
       {size_t{1}, size_t{2880}, size_t{2881}, size_t{3 * 2880 + 17}, size_t{100000}}) {
    auto pixels = randomBytes(size, static_cast<unsigned>(size));
    const auto expected = cfitsioDataSum(dir / "img.fits", pixels);
    auto unit = expected.unit;
    ASSERT_EQ(0u, unit.size() % FTU_RECORD_BYTES);
    const auto records = static_cast<long>(unit.size() / FTU_RECORD_BYTES);
    std::uint32_t readOnly = 0;
    // The read-only sum must come first, while unit still holds the bytes of the file.
    ftu::ftuRecordSum(unit.data(), records, &readOnly);
    EXPECT_EQ(expected.datasum, readOnly) << size << " bytes";
    EXPECT_EQ(expected.unit, unit) << "ftuRecordSum wrote into the buffer";
    std::uint32_t sum = 0;
    ftu::ffcsum(unit.data(), records, &sum);
    EXPECT_EQ(expected.datasum, sum) << size << " bytes";
  }
}

}  // namespace
