/*
 * Checks the FITS header code from the bottom up: parsing one card, scanning a text field,
 * filtering keyword names, then loading and editing a whole file. The first three tests are tables
 * or direct calls that need no file. The last two share a fixture that writes a small two-header
 * file with cfitsio, so the loader is tested against headers it did not write itself. Edits are
 * judged by the exact card text they produce.
 */
#include <gtest/gtest.h>

#include <fitsio.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "ovrmDICTIONARY.h"
#include "ovrmFITS.h"
#include "ovrmKEYW_FILTER.h"
#include "vrmString.h"

namespace {

// Each card must also come back unchanged from String(). A string value is unescaped and put in
// double quotes, so 'O''Brien  ' gives "O'Brien" without its trailing blanks, while numbers keep
// their written form. COMMENT text starts after the eight-column name field, which is why two of
// its three blanks remain and its = and / are plain text.
TEST(ovrmKEYWORD, CardsTable) {
  const struct {
    const char* card;
    const char* name;
    ovrmKEYW_TYPE type;
    vrmPAR_TYPE parType;
    const char* valueString;
  } cases[] = {
      {"OBJECT  = 'O''Brien  '         / target", "OBJECT", ovrmKEYW_STRING, vrmSTRING,
       "\"O'Brien\""},
      {"SIMPLE  =                    T", "SIMPLE", ovrmKEYW_LOGICAL, vrmLOGICAL, "T"},
      {"NAXIS1  =                  100 / width", "NAXIS1", ovrmKEYW_INTEGER, vrmINTEGER, "100"},
      {"RA      =             12.5E+00", "RA", ovrmKEYW_DOUBLE, vrmDOUBLE, "12.5E+00"},
      {"HIERARCH ZEB DET WIN NX = 2048 / pixels", "ZEB.DET.WIN.NX", ovrmKEYW_INTEGER, vrmINTEGER,
       "2048"},
      {"COMMENT   a = b / c", "COMMENT", ovrmKEYW_NO_VALUE, vrmSTRING, "  a = b / c"},
      {"HISTORY done", "HISTORY", ovrmKEYW_NO_VALUE, vrmSTRING, "done"},
      {"UNDEF   =", "UNDEF", ovrmKEYW_NO_VALUE, vrmSTRING, ""},
  };
  for (const auto& c : cases) {
    ovrmKEYWORD keyword = ovrmKEYWORD::FromCard(c.card);
    EXPECT_STREQ(c.name, keyword.Name()) << c.card;
    EXPECT_EQ(c.type, keyword.Type()) << c.card;
    EXPECT_EQ(c.parType, keyword.ParType()) << c.card;
    EXPECT_EQ(c.valueString, keyword.ValueString()) << c.card;
    EXPECT_STREQ(c.card, keyword.String()) << c.card;
  }
  // CardName goes the other way: a dotted name becomes a HIERARCH card name with blanks, and a
  // plain name stays as it is.
  EXPECT_EQ("HIERARCH ZEB DET", ovrmKEYWORD::CardName("ZEB.DET"));
  EXPECT_EQ("EXPTIME", ovrmKEYWORD::CardName("EXPTIME"));
}

// The position is both input and output. From 0 in "  NAXIS1 rest" the scan skips two blanks,
// takes six characters and leaves the position at 8, just behind the field.
TEST(vrmGetNextField, Table) {
  const struct {
    const char* text;
    int position;
    vrmCOMPL_STAT status;
    const char* field;
    int after;
  } cases[] = {{"  NAXIS1 rest", 0, vrmSUCCESS, "NAXIS1", 8},
               {"NAXIS1 rest", 6, vrmSUCCESS, "rest", 11},
               {"\tone", 0, vrmSUCCESS, "one", 4},
               {"   ", 0, vrmFAILURE, "", 0},
               {"toolongfield", 0, vrmFAILURE, "", 0}};
  for (const auto& c : cases) {
    // Seven characters are allowed per field, and the eighth byte holds the terminator.
    char field[8] = "";
    int position = c.position;
    EXPECT_EQ(c.status, vrmGetNextField(c.text, 7, field, &position, nullptr)) << c.text;
    // After a failure neither the field nor the position is compared, so the last two columns of
    // those rows have no effect.
    if (c.status != vrmSUCCESS) continue;
    EXPECT_STREQ(c.field, field);
    EXPECT_EQ(c.after, position);
  }
}

// A filter built from nulls matches nothing until a pattern is added. The star also stands for no
// characters, so NAXIS* accepts NAXIS, and a pattern added for one class rejects the same name in
// another class.
TEST(ovrmKEYW_FILTER, PatternsAndClasses) {
  ovrmKEYW_FILTER filter(nullptr, nullptr, nullptr);
  EXPECT_FALSE(filter.Match("ANY"));
  ASSERT_EQ(vrmSUCCESS, filter.AddFilter("NAXIS*", vrmANY_CLASS));
  ASSERT_EQ(vrmSUCCESS, filter.AddFilter("ZEB.DET.*", "detector"));
  EXPECT_EQ(vrmFAILURE, filter.AddFilter("", vrmANY_CLASS));
  EXPECT_TRUE(filter.Match("NAXIS", "header"));
  EXPECT_TRUE(filter.Match("NAXIS12"));
  EXPECT_FALSE(filter.Match("BITPIX"));
  EXPECT_TRUE(filter.Match("ZEB.DET.WIN", "detector"));
  EXPECT_FALSE(filter.Match("ZEB.DET.WIN", "header"));
}

class ovrmFITSFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("two.fits");
    fitsfile* f = nullptr;
    // The cfitsio calls that write the file do nothing once status holds an error, so one check
    // after the last call covers the whole sequence.
    int status = 0;
    fits_create_diskfile(&f, path_.c_str(), &status);
    fits_create_img(f, BYTE_IMG, 0, nullptr, &status);
    char object[] = "M31";
    fits_write_key(f, TSTRING, "OBJECT", object, "target", &status);
    fits_write_comment(f, "first", &status);
    fits_write_comment(f, "second", &status);
    long axes[1] = {3};
    fits_create_img(f, SHORT_IMG, 1, axes, &status);
    fits_close_file(f, &status);
    ASSERT_EQ(0, status);
  }
  // Records of stacks destroyed without a reset stay on stdErr, so it is emptied here to keep them
  // out of the next test.
  void TearDown() override { errResetStack(&stdErr); }

  testsupport::TempDir dir_{"ovrmFITS"};
  std::string path_;
};

TEST_F(ovrmFITSFile, LoadsHeadersAndEditsThemByTheDictionary) {
  ovrmDICTIONARY dictionary;
  ovrmFITS fits(nullptr);
  fits.SetDictionary(&dictionary);
  fits.AutoAddKeysInDic(true);
  ASSERT_EQ(vrmSUCCESS, fits.LoadHeader(path_.c_str(), 0, nullptr, 0, 0)) << fits.ErrText();
  ASSERT_EQ(2, fits.NoOfHdrs());
  // Headers are numbered from 1, so with two of them both 0 and 3 are out of range.
  EXPECT_EQ(nullptr, fits.GetHdr(0));
  EXPECT_EQ(nullptr, fits.GetHdr(3));
  ovrmFITS* primary = fits.GetHdr(1);
  ASSERT_EQ(vrmSUCCESS, primary->GetKeyword("OBJECT"));
  EXPECT_EQ("\"M31\"", primary->CK()->ValueString());
  EXPECT_STREQ(path_.c_str(), primary->FitsFileName());

  // Keywords met while loading joined the dictionary with the type their value shows.
  ASSERT_EQ(vrmSUCCESS, dictionary.LookUp("NAXIS"));
  EXPECT_EQ(vrmINTEGER, dictionary.DicKeywType());
  ASSERT_EQ(vrmSUCCESS, dictionary.LookUp("OBJECT"));
  EXPECT_STREQ("target", dictionary.ComField());

  const double ra = 10.5;
  // Automatic adding is on, yet storing a keyword the dictionary lacks still fails. The dictionary
  // entry made next supplies the type and the card comment.
  EXPECT_EQ(vrmFAILURE, primary->CreateStoreFits("RA", &ra)) << "RA is not in the dictionary";
  ASSERT_EQ(vrmSUCCESS,
            dictionary.StoreKeyword("RA", "", "", "double", "", "deg", "degrees", "", true));
  ASSERT_EQ(vrmSUCCESS, primary->CreateStoreFits("RA", &ra));
  ASSERT_EQ(vrmSUCCESS, primary->GetKeyword("RA"));
  // The number is right-justified to end in column 30, as in the FITS fixed format.
  EXPECT_STREQ("RA      =                 10.5 / degrees", primary->CK()->String());
  EXPECT_EQ(vrmSUCCESS, primary->CreateStoreFits("OBJECT", "M 33"));
  ASSERT_EQ(vrmSUCCESS, primary->GetKeyword("OBJECT"));
  // The four characters of M 33 are padded to eight inside the quotes, and the comment of the old
  // card is still there.
  EXPECT_STREQ("OBJECT  = 'M 33    '           / target", primary->CK()->String());

  ovrmKEYW_FILTER filter;
  // Of the names in this header only NAXIS and RA contain an A. The extract buffer holds the count
  // first, then the names, separated by commas.
  filter.AddFilter("*A*", vrmANY_CLASS);
  ASSERT_EQ(vrmSUCCESS, primary->ExtractKeywords(false, &filter));
  EXPECT_EQ(2, primary->NoOfExtractedKeywords());
  EXPECT_STREQ("2,NAXIS,RA", primary->GetExtractBuffer());

  EXPECT_EQ(vrmSUCCESS, primary->RemoveKeyword("RA"));
  EXPECT_EQ(vrmFAILURE, primary->RemoveKeyword("RA"));
  EXPECT_FALSE(primary->KeyInBuffer("RA"));

  primary->AddComment("third");
  primary->ResetCommentPtr();
  std::vector<std::string> comments;
  for (const char* c = primary->GetNextComment(); c != nullptr; c = primary->GetNextComment())
    comments.push_back(c);
  // This must stop the test on a mismatch, because the comparison below skips two elements and
  // would otherwise run past the end of a shorter list.
  ASSERT_EQ(5u, comments.size()) << "two of cfitsio's own, then ours";
  EXPECT_EQ(5, primary->NumberOfComments());
  EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}),
            std::vector<std::string>(comments.begin() + 2, comments.end()));
}

TEST_F(ovrmFITSFile, MissingAndForeignFilesFailWithTheirErrorNames) {
  ovrmFITS fits;
  EXPECT_EQ(vrmFAILURE, fits.LoadHeader(dir_.file("none.fits").c_str()));
  EXPECT_EQ(1, errErrInStack(fits.ErrStack(), "vrmERR_LOCATE_FILE_GEN"));
  // The name is a mere prefix of the recorded one and is not followed by a colon, so it does not
  // count as found.
  EXPECT_EQ(0, errErrInStack(fits.ErrStack(), "vrmERR_LOCATE"));
  errResetStack(fits.ErrStack());
  // A directory exists, so it can be located, and the failure moves on to the FITS stage with a
  // different error name.
  EXPECT_EQ(vrmFAILURE, fits.LoadHeader((dir_.path()).c_str()));
  EXPECT_EQ(0, errErrInStack(fits.ErrStack(), "vrmERR_LOCATE_FILE_GEN"));
  EXPECT_EQ(1, errErrInStack(fits.ErrStack(), "vrmERR_FITS_GEN"));
  EXPECT_EQ(0, fits.NoOfHdrs());
}

}  // namespace
