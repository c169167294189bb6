/*
 * Compares the header parser with cfitsio on a file that cfitsio itself writes. The fixture
 * creates a frame with a primary header and one extension for each of its tests; headerText
 * extracts a header as text, and oracle reads a single value from the same file. headerText also
 * moves the file to the requested HDU, so it has to run before oracle is asked about that HDU. The
 * edge tests at the end need no file and feed hand-made text.
 */
#include <fitsio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "hedfits.h"

namespace {

using Header = std::unique_ptr<hedfits_header, decltype(&hedfits_header_destroy)>;

// The smart pointer carries the library's destroy function and frees the header when it goes out
// of scope; a null result stays null.
Header parse(const std::string& text) {
  return Header(hedfits_header_read_hdr_string(text.c_str(), static_cast<int>(text.size())),
                &hedfits_header_destroy);
}

// A primary header and an image extension written by cfitsio, the oracle.
class HedfitsHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The leading exclamation mark tells cfitsio to replace an existing file of that name.
    const std::string path = "!" + dir_.file("frame.fits");
    int status = 0;
    ASSERT_EQ(0, fits_create_file(&fits_, path.c_str(), &status));
    long axes[2] = {4, 3};
    fits_create_img(fits_, SHORT_IMG, 2, axes, &status);
    char catg[] = "SCIENCE";
    char tech[] = "IMAGE,JITTER";
    char quoted[] = "it's";
    char start[] = "2010-05-03T22:10:00";
    int nexp = 3;
    double exptime = 10.5;
    // cfitsio routines return at once when status already holds an error, so the single check at
    // the end covers the whole chain of writes.
    fits_write_key(fits_, TSTRING, "HIERARCH ZEB DPR CATG", catg, "Observation category", &status);
    fits_write_key(fits_, TSTRING, "HIERARCH ZEB DPR TECH", tech, "", &status);
    fits_write_key(fits_, TSTRING, "HIERARCH ZEB TPL START", start, "TPL start", &status);
    fits_write_key(fits_, TINT, "HIERARCH ZEB TPL NEXP", &nexp, "Exposures", &status);
    fits_write_key(fits_, TSTRING, "OBJECT", quoted, "with a quote", &status);
    fits_write_key(fits_, TDOUBLE, "EXPTIME", &exptime, "Exposure [s]", &status);
    fits_write_comment(fits_, "a comment card", &status);
    fits_create_img(fits_, BYTE_IMG, 2, axes, &status);
    char extname[] = "CHIP1";
    fits_write_key(fits_, TSTRING, "EXTNAME", extname, "", &status);
    ASSERT_EQ(0, status);
  }
  void TearDown() override {
    // A fresh status lets the close run even when an earlier call has failed.
    int status = 0;
    if (fits_ != nullptr) fits_close_file(fits_, &status);
  }

  std::string headerText(int hdu) {
    int status = 0;
    int type = 0;
    // HDUs count from 1, so 1 is the primary header and 2 the extension.
    fits_movabs_hdu(fits_, hdu, &type, &status);
    char* text = nullptr;
    int cards = 0;
    fits_hdr2str(fits_, 0, nullptr, 0, &text, &cards, &status);
    EXPECT_EQ(0, status);
    // cfitsio allocated the text, so it is copied before the memory goes back to the library.
    std::string copy = text != nullptr ? text : "";
    fits_free_memory(text, &status);
    return copy;
  }

  // The value cfitsio reads for key in the current HDU; false when it has none.
  bool oracle(const std::string& key, std::string& value) {
    char text[FLEN_VALUE] = "";
    int status = 0;
    // fits_read_keyword gives the value as written, quotes included, which is the form the parser
    // keeps too.
    if (fits_read_keyword(fits_, key.c_str(), text, nullptr, &status) != 0) return false;
    value = text;
    return true;
  }

  testsupport::TempDir dir_{"hedfits"};
  fitsfile* fits_ = nullptr;
};

TEST_F(HedfitsHeaderTest, ValuesMatchWhatCfitsioReads) {
  struct Hdu {
    int number;
    std::vector<std::string> keys;
  } hdus[] = {
      {1,
       {"SIMPLE", "BITPIX", "NAXIS1", "HIERARCH ZEB DPR CATG", "HIERARCH ZEB DPR TECH",
        "HIERARCH ZEB TPL START", "HIERARCH ZEB TPL NEXP", "OBJECT", "EXPTIME"}},
      {2, {"XTENSION", "BITPIX", "PCOUNT", "EXTNAME"}},
  };
  for (const Hdu& hdu : hdus) {
    Header header = parse(headerText(hdu.number));
    ASSERT_NE(nullptr, header);
    for (const std::string& key : hdu.keys) {
      std::string expected;
      ASSERT_TRUE(oracle(key, expected)) << key;
      const char* value = hedfits_header_getstr(header.get(), key.c_str());
      ASSERT_NE(nullptr, value) << key;
      EXPECT_EQ(expected, value) << key;
    }
  }
}

TEST_F(HedfitsHeaderTest, QuotedValuesKeepTheirQuotesAndAbsentKeysGiveNull) {
  Header header = parse(headerText(1));
  ASSERT_NE(nullptr, header);
  EXPECT_STREQ("'SCIENCE '", hedfits_header_getstr(header.get(), "HIERARCH ZEB DPR CATG"));
  // The quote inside is doubled and the text is padded to eight characters between the outer
  // quotes: five for it''s plus three blanks.
  EXPECT_STREQ("'it''s   '", hedfits_header_getstr(header.get(), "OBJECT"));
  EXPECT_STREQ("3", hedfits_header_getstr(header.get(), "HIERARCH ZEB TPL NEXP"));
  // In turn: a keyword that was not written, one found in the extension instead, a card without
  // value, the end mark, which is not stored, a name lacking its HIERARCH prefix, and a name in
  // the wrong case.
  for (const char* key : {"HIERARCH ZEB TPL EXPNO", "XTENSION", "COMMENT", "END", "ZEB DPR CATG",
                          "hierarch zeb dpr catg"}) {
    EXPECT_EQ(nullptr, hedfits_header_getstr(header.get(), key)) << key;
  }
}

TEST_F(HedfitsHeaderTest, ReadsUpToEndAndStopsAtATerminatingNul) {
  std::string text = headerText(2);
  // Cards are 80 characters long, so the offset of END divided by 80 is the number of cards before
  // it.
  const size_t cards = text.find("END     ") / 80;
  // The data client overwrites the text's last byte (a blank of the END card) with a NUL.
  text.back() = '\0';
  // The extra card of X would raise the count if parsing went on past END.
  Header header = parse(text + std::string(80, 'X'));
  ASSERT_NE(nullptr, header);
  EXPECT_EQ(static_cast<int>(cards), header->count);
  EXPECT_STREQ("'IMAGE   '", hedfits_header_getstr(header.get(), "XTENSION"));
  EXPECT_STREQ("'CHIP1   '", hedfits_header_getstr(header.get(), "EXTNAME"));
}

TEST(HedfitsHeaderEdgeTest, NothingToParseGivesNull) {
  EXPECT_EQ(nullptr, hedfits_header_read_hdr_string(nullptr, 10));
  EXPECT_EQ(nullptr, parse("").get());
  EXPECT_EQ(nullptr, parse(std::string("END") + std::string(77, ' ')).get());
  // Three control characters make the first card unprintable, so no card is kept.
  EXPECT_EQ(nullptr, parse(std::string("\x01\x02\x03", 3) + std::string(77, ' ')).get());
  hedfits_header_destroy(nullptr);
}

TEST(HedfitsHeaderEdgeTest, CardsAreKeptInOrder) {
  // Pads to a full card, so that the next one starts at a multiple of 80.
  auto card = [](std::string text) { return text.append(80 - text.size(), ' '); };
  Header header =
      parse(card("NAXIS   =                    2 / axes") + card("BLANK   =") + card("END"));
  ASSERT_NE(nullptr, header);
  ASSERT_EQ(2, header->count);
  EXPECT_STREQ("NAXIS", header->first->key);
  // With two cards the tail must be the successor of the head.
  EXPECT_EQ(header->last, header->first->next);
  EXPECT_STREQ("2", header->first->value);
  // Nothing but blanks follows this equals sign, which must give an empty string and not null.
  EXPECT_STREQ("", hedfits_header_getstr(header.get(), "BLANK"));
}

}  // namespace
