/*
 * Checks the parts a translation table is built from, without a FITS file or an executor: value
 * sources, action names, default conditions and the translation that collects value sources. The
 * tests set values directly and read them back through getters or public fields. Beside the normal
 * cases they fix what a refused call leaves behind: the earlier source type or output pointer
 * stays as it was, and a value source records the error on its own stack.
 */
#include <gtest/gtest.h>

#include <string>

#include "ftuACTION.h"
#include "ftuCONDITIONS.h"
#include "ftuTRANSLATION.h"
#include "ftuVALUE_SRC.h"

namespace {

class TranslationBase : public ::testing::Test {
 protected:
  // Empties the global error stack, so that nothing pushed in one test is seen by the next.
  void TearDown() override { errResetStack(&stdErr); }
};

TEST_F(TranslationBase, SourceTagsClassifyBySubstringInOrder) {
  // Tags holding two known parts show the precedence: "X.CONST.KEY" is a key source although
  // .CONST comes first in the text, and "VALUE.DB.FCT" is a database source, not a function.
  // "X.DBX" shows that text may follow the matched part.
  const struct {
    const char* tag;
    ftuSRC_TYPE source;
  } cases[] = {
      {"VALUE.KEY", ftuSRC_KEY},           {".KEY.CONST", ftuSRC_KEY},
      {"X.CONST.KEY", ftuSRC_KEY},         {"X.DBX", ftuSRC_DB},
      {"VALUE.DB.FCT", ftuSRC_DB},         {"VALUE.FCT", ftuSRC_FCT},
      {"VALUE.CONST", ftuSRC_CONST},       {"FILE.RENAME.PREFIX", ftuSRC_CONST},
      {"FILE.SPLIT.PREFIX", ftuSRC_CONST}, {"A.FILE.PATH.BASE", ftuSRC_CONST},
  };
  for (const auto& c : cases) {
    ftuVALUE_SRC source;
    EXPECT_EQ(SUCCESS, source.SetSource(c.tag)) << c.tag;
    EXPECT_EQ(c.source, source.GetSource()) << c.tag;
    EXPECT_EQ(utilERR_NO_ERROR, source.Severity()) << c.tag;
  }
}

TEST_F(TranslationBase, UnknownSourceTagIsPushedFatalAndLeavesTheSource) {
  // "KEY" fails for want of the leading dot and "value.key" because case counts. The empty tag is
  // refused as well.
  for (const char* tag : {"VALUE", "KEY", "value.key", "FILE.PATH", ""}) {
    ftuVALUE_SRC source;
    // Starting from a known type makes the check meaningful: a failed call that reset the source
    // to ftuSRC_UNKNOWN would be noticed.
    ASSERT_EQ(SUCCESS, source.SetSource("VALUE.FCT"));
    EXPECT_EQ(FAILURE, source.SetSource(tag)) << tag;
    EXPECT_EQ(ftuSRC_FCT, source.GetSource()) << tag;
    EXPECT_EQ(utilERR_FATAL, source.Severity()) << tag;
    // The object is new in each round, so exactly one error is expected. Asserting the count first
    // keeps Record(0) from being used on an empty stack.
    ASSERT_EQ(1, source.ErrStack()->NoOfErrors());
    EXPECT_EQ("ftuERR_GEN: Unknown source tag " + std::string(tag) + " found in FTT file.",
              source.ErrStack()->Record(0)->text);
    EXPECT_STREQ("ftu", source.ErrStack()->Record(0)->moduleId);
  }
}

TEST_F(TranslationBase, ReferenceIsTrimmedAndDefaultsHold) {
  ftuVALUE_SRC source;
  EXPECT_EQ(ftuSRC_UNKNOWN, source.GetSource());
  EXPECT_STREQ("", source.GetReference());
  EXPECT_EQ(-1, source.GetAttribute());
  EXPECT_EQ(-1, source.GetHeader());
  // Blanks, tabs and line feeds go from both ends, while inner blanks and double quotes stay. Text
  // made only of line feeds becomes empty.
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{"  EXPTIME \n", "EXPTIME"},
               {"\t a b \t\n", "a b"},
               {"\n\n", ""},
               {"\"quoted\"", "\"quoted\""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SUCCESS, source.SetReference(c.given));
    EXPECT_STREQ(c.stored, source.GetReference());
  }
  // A reference keeps at most 255 characters; the rest of the 400 is dropped and no error is
  // expected.
  const std::string longText(400, 'x');
  source.SetReference(longText.c_str());
  EXPECT_EQ(std::string(255, 'x'), source.GetReference());
  EXPECT_EQ(SUCCESS, source.SetHeader(2));
  EXPECT_EQ(SUCCESS, source.SetAttribute(7));
  EXPECT_EQ(2, source.GetHeader());
  EXPECT_EQ(7, source.GetAttribute());
}

TEST_F(TranslationBase, ActionNames) {
  // The valid numbers are 1 to 10. The values on either side, 0 and 11, and ones further out give
  // "UNKNOWN" instead of reading past the names.
  const struct {
    int action;
    const char* name;
  } cases[] = {{-1, "UNKNOWN"},   {0, "UNKNOWN"},     {1, "ADD"},           {2, "CHANGE"},
               {3, "RENAME"},     {4, "MOVE"},        {5, "COPY"},          {6, "REMOVE"},
               {7, "FILE_SPLIT"}, {8, "FILE_RENAME"}, {9, "FILE_PATH_STR"}, {10, "HDR_DUMP"},
               {11, "UNKNOWN"},   {1000, "UNKNOWN"}};
  for (const auto& c : cases) EXPECT_STREQ(c.name, ftuAction2Str(c.action)) << c.action;
}

TEST_F(TranslationBase, ConditionDefaults) {
  ftuCONDITIONS conditions;
  EXPECT_FALSE(conditions.force_);
  EXPECT_FALSE(conditions.testFiles_);
  EXPECT_TRUE(conditions.checksum_);
  EXPECT_TRUE(conditions.statistics_);
  EXPECT_TRUE(conditions.history_);
  EXPECT_TRUE(conditions.comment_);
  // The same version text is spelled out in HIST in PlugInTest.cpp, so a change here has to be
  // made there too.
  EXPECT_STREQ("2_5_2", conditions.version_);
  EXPECT_STREQ("2005-11-14", conditions.versionDate_);
  EXPECT_FALSE(conditions.skipFileOnError_);
  EXPECT_FALSE(conditions.tolerant_);
  EXPECT_FALSE(conditions.overwrite_);
  EXPECT_STREQ("", conditions.targetDir_);
  EXPECT_STREQ("", conditions.targetFile_);
  EXPECT_EQ(1, conditions.repeat_);
}

TEST_F(TranslationBase, TranslationOwnsItsValueSourcesInOrder) {
  ftuTRANSLATION translation;
  EXPECT_EQ(ftuUNKNOWN, translation.GetAction());
  EXPECT_STREQ("", translation.GetFct());
  EXPECT_EQ(0, translation.NoOfValues());
  for (const char* reference : {"A", "B", "C"}) {
    // Nothing here deletes the sources: AddValue() passes them to the translation, which owns them
    // from then on.
    ftuVALUE_SRC* source = new ftuVALUE_SRC;
    source->SetReference(reference);
    ASSERT_EQ(SUCCESS, translation.AddValue(source));
  }
  EXPECT_EQ(FAILURE, translation.AddValue(nullptr));
  ASSERT_EQ(3, translation.NoOfValues());
  ftuVALUE_SRC* out = nullptr;
  ASSERT_EQ(SUCCESS, translation.GetValue(1, &out));
  EXPECT_STREQ("B", out->GetReference());
  // Three values make 0 to 2 the valid indices. Both 3 and -1 must fail without touching the
  // caller's pointer, which still refers to "B".
  ftuVALUE_SRC* untouched = out;
  EXPECT_EQ(FAILURE, translation.GetValue(3, &out));
  EXPECT_EQ(FAILURE, translation.GetValue(-1, &out));
  EXPECT_EQ(untouched, out);
  fttValueSrcDeleteEl(nullptr);  // a null element is passed over
}

}  // namespace
