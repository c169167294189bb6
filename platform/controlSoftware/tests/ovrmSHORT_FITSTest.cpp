/*
 * Checks how parameter files of semicolon-terminated keyword statements are loaded, walked
 * through, filtered, appended and rejected. The fixture writes each input text to a temporary
 * directory, and the tests load it by path and read results through the current keyword, which
 * NextKeyword and GetKeyword move. One sample text serves most tests, while the syntax errors have
 * small texts of their own. The last test repeats the look-ups with a dictionary attached.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Files.h"
#include "TempDir.h"
#include "ovrmDICTIONARY.h"
#include "ovrmSHORT_FITS.h"

namespace {

class ShortFitsFile : public ::testing::Test {
 protected:
  // The objects in these tests leave error records on the process-wide stack, which would
  // otherwise carry over into the next test.
  void TearDown() override { errResetStack(&stdErr); }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir_.file(name);
    testsupport::writeFile(path, text);
    return path;
  }

  testsupport::TempDir dir_{"ovrmTest"};
};

// The sample packs the awkward cases of the syntax into nine statements: a # comment, a # and a ;
// inside quotes, two statements on one line, a value on the line after its keyword, and keywords
// with no value.
const char* const AMBIENT =
    "PAF.HDR.START;                 # start of header\n"
    "PAF.TYPE         \"Ambient Data\";\n"
    "PAF.NAME \"site # 1;\" ;\n"
    "GEN.AMBI.DATE    \"2007-03-04T05:06:07.123\";\n"
    "GEN.AMBI.FWHM    0.85;  GEN.AMBI.DUSTS1 12;\n"
    "GEN.AMBI.FLAG    T;\n"
    "GEN.AMBI.TEXT\n"
    "   \"spans lines\";\n"
    "PAF.HDR.END;\n";

TEST_F(ShortFitsFile, LoadsKeywordsWithTypesInOrder) {
  ovrmSHORT_FITS paf;
  const std::string path = write("a.paf", AMBIENT);
  ASSERT_EQ(vrmSUCCESS, paf.LoadShortFitsFile(path.c_str(), "", nullptr, 0, 0)) << paf.ErrText();
  EXPECT_STREQ(path.c_str(), paf.FileName());
  ASSERT_EQ(9, paf.NumberOfKeywords());
  struct Expect {
    const char* name;
    const char* value;
    vrmPAR_TYPE type;
  };
  // The type follows from how the value is written: quoted or absent gives a string, 0.85 a
  // double, 12 an integer and a bare T a logical. Quotes are not part of the value.
  const Expect expected[] = {
      {"PAF.HDR.START", "", vrmSTRING},     {"PAF.TYPE", "Ambient Data", vrmSTRING},
      {"PAF.NAME", "site # 1;", vrmSTRING}, {"GEN.AMBI.DATE", "2007-03-04T05:06:07.123", vrmSTRING},
      {"GEN.AMBI.FWHM", "0.85", vrmDOUBLE}, {"GEN.AMBI.DUSTS1", "12", vrmINTEGER},
      {"GEN.AMBI.FLAG", "T", vrmLOGICAL},   {"GEN.AMBI.TEXT", "spans lines", vrmSTRING},
      {"PAF.HDR.END", "", vrmSTRING},
  };
  // There is no current keyword before the first NextKeyword, nor after the call that runs off the
  // end.
  EXPECT_EQ(nullptr, paf.CurrKeyword());
  for (const Expect& e : expected) {
    ASSERT_EQ(vrmSUCCESS, paf.NextKeyword());
    EXPECT_STREQ(e.name, paf.CurrKeyword()->Name());
    EXPECT_STREQ(e.value, paf.CurrKeyword()->String()) << e.name;
    EXPECT_EQ(e.type, paf.CurrKeyword()->ParType()) << e.name;
  }
  EXPECT_EQ(vrmFAILURE, paf.NextKeyword());
  EXPECT_EQ(nullptr, paf.CurrKeyword());

  // GetKeyword finds a name even though the walk above has already passed the last keyword.
  ASSERT_EQ(vrmSUCCESS, paf.GetKeyword("GEN.AMBI.FWHM", 0));
  EXPECT_DOUBLE_EQ(0.85, paf.CurrKeyword()->Double());
  ASSERT_EQ(vrmSUCCESS, paf.GetKeyword("GEN.AMBI.DUSTS1", 0));
  EXPECT_EQ(12, paf.CurrKeyword()->Integer());
  // A failed look-up leaves exactly one error record, which is cleared before the test goes on.
  EXPECT_EQ(vrmFAILURE, paf.GetKeyword("GEN.AMBI.TEMP1", 0));
  EXPECT_EQ(1, paf.ErrStack()->NoOfErrors());
  paf.ErrStackReset();

  ASSERT_EQ(vrmSUCCESS, paf.ResetKeywordPtr());
  // With a pattern, NextKeyword passes over names that do not match: here the three PAF keywords
  // at the start, stopping at the fourth.
  ASSERT_EQ(vrmSUCCESS, paf.NextKeyword("GEN.AMBI.*"));
  EXPECT_STREQ("GEN.AMBI.DATE", paf.CurrKeyword()->Name());

  ASSERT_EQ(vrmSUCCESS, paf.ClearInstance());
  EXPECT_EQ(0, paf.NumberOfKeywords());
  EXPECT_STREQ("", paf.FileName());
}

// The fourth argument of the load decides what happens to keywords already held: 1 appends, 0
// replaces. The filter keeps 4 of the 9 keywords, appending one makes 5, and the last load leaves
// just 1.
TEST_F(ShortFitsFile, FilterAndAppend) {
  ovrmSHORT_FITS paf;
  const std::string a = write("a.paf", AMBIENT);
  const std::string b = write("b.paf", "X.ONE 1;\n");
  ASSERT_EQ(vrmSUCCESS, paf.LoadShortFitsFile(a.c_str(), nullptr, "PAF.*", 0, 0));
  EXPECT_EQ(4, paf.NumberOfKeywords());
  ASSERT_EQ(vrmSUCCESS, paf.LoadShortFitsFile(b.c_str(), nullptr, nullptr, 1, 0));
  EXPECT_EQ(5, paf.NumberOfKeywords());
  ASSERT_EQ(vrmSUCCESS, paf.LoadShortFitsFile(b.c_str(), nullptr, nullptr, 0, 0));
  EXPECT_EQ(1, paf.NumberOfKeywords());
}

TEST_F(ShortFitsFile, SyntaxErrorsKeepNothingAndNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"A.B 1;\nC.D \"open;\nE.F 2;\n", ":2: unclosed quote"},
      {"A.B 1;\nC.D 2\n", ":2: missing ';'"},
      {"A.B 1;\n  ;\n", ":2: statement without keyword"},
      {"A.B \"x\" y;\n", ":1: text after the quoted value of A.B"},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps keywords and errors of the previous one out of the checks.
    ovrmSHORT_FITS paf;
    const std::string path = write("bad.paf", c.text);
    EXPECT_EQ(vrmFAILURE, paf.LoadShortFitsFile(path.c_str(), nullptr, nullptr, 0, 0)) << c.text;
    EXPECT_EQ(0, paf.NumberOfKeywords()) << c.text;
    EXPECT_EQ(vrmFAILURE, paf.ErrStatus());
    EXPECT_NE(std::string::npos, std::string(paf.ErrText()).find(c.message)) << paf.ErrText();
  }
  ovrmSHORT_FITS paf;
  EXPECT_EQ(vrmFAILURE,
            paf.LoadShortFitsFile(dir_.file("missing.paf").c_str(), nullptr, nullptr, 0, 0));
  // The message must carry the system's own text for the failed open.
  EXPECT_NE(std::string::npos, std::string(paf.ErrText()).find("No such file"));
  EXPECT_EQ(vrmFAILURE,
            paf.LoadShortFitsFile(write("c.paf", "A 1;").c_str(), "all", nullptr, 0, 0));
}

}  // namespace

namespace {

TEST_F(ShortFitsFile, DictionaryByNameAndKeywordLookUpThroughIt) {
  ovrmDICTIONARY unknown;
  EXPECT_EQ(vrmFAILURE, unknown.LoadDic("NO-SUCH-DIC", 1));
  // Comparing with a std::string compares the characters, not the pointers, so this means the text
  // is not empty.
  EXPECT_NE(std::string(), unknown.ErrText());
  unknown.ErrStackReset();
  EXPECT_STREQ("", unknown.ErrText());

  // Declared before paf, the dictionary is destroyed after it, so the pointer given to
  // SetDictionary stays valid for as long as paf exists.
  ovrmDICTIONARY dict;
  ASSERT_EQ(vrmSUCCESS, dict.LoadDic("all", 1));
  EXPECT_STREQ("all", dict.DicName());
  ovrmSHORT_FITS paf;
  ASSERT_EQ(vrmSUCCESS, paf.SetDictionary(&dict));
  paf.ClearInstance();
  paf.ResetChangeRec(0);
  const std::string path = write("a.paf", AMBIENT);
  ASSERT_EQ(vrmSUCCESS, paf.LoadShortFitsFile(path.c_str(), nullptr, nullptr, 0, 0))
      << paf.ErrText();
  ASSERT_EQ(vrmSUCCESS, paf.GetKeyword("GEN.AMBI.FWHM", 0));
  EXPECT_DOUBLE_EQ(0.85, paf.CurrKeyword()->Double());
  ASSERT_EQ(vrmSUCCESS, paf.GetKeyword("GEN.AMBI.DUSTS1", 0));
  EXPECT_EQ(12, paf.CurrKeyword()->Integer());
  ASSERT_EQ(vrmSUCCESS, paf.GetKeyword("PAF.TYPE", 0));
  EXPECT_STREQ("Ambient Data", paf.CurrKeyword()->String());
  // The sample has no such keyword, so the look-up fails with a dictionary attached just as it
  // does without one.
  EXPECT_EQ(vrmFAILURE, paf.GetKeyword("GEN.AMBI.RHUM1", 0));
  EXPECT_NE(std::string(), paf.ErrText());
  paf.ErrStackReset();
  EXPECT_STREQ("", paf.ErrText());
}

}  // namespace
