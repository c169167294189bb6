/*
 * Loads small translation tables, runs them on the fixture file and compares the result, the
 * action count, the log, the pushed errors and the written file with what is expected. One test
 * works through a list of cases for the actions; the others set conditions such as overwriting,
 * history, force and tolerance, or feed a translated file in again. Where a test goes on after an
 * expected failure, it clears the errors first, so that old messages do not count for the next
 * run.
 */
#include <gtest/gtest.h>

#include <fitsio.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Files.h"
#include "TranslationFixture.h"

namespace ftutest {
namespace {

// Start of each mark that a translation leaves in a header; the action or the table name follows.
// DATE is also what ftt_->Date() returns until it is set, so marks can be compared as whole texts.
const std::string HIST = std::string("FTU-2_5_2/") + DATE + "/";

// One table with its expected outcome. The texts in logs and errors need only occur within a
// message, whereas history0 and history1 are compared as complete lists, in order. The histories
// and keys are examined only when the translation succeeds. An entry of keys gives the HDU first,
// then the keyword and the value.
struct Case {
  const char* name;
  std::string table;
  utilSTAT result;
  // Counts rows carried out, not keywords touched: a REMOVE that takes out both OBJECT and
  // OBSERVER counts 1.
  int count;
  std::vector<std::string> history0;  // HISTORY texts of the primary header
  std::vector<std::string> history1;  // and of the image extension
  std::vector<std::string> logs;      // texts the log holds
  std::vector<std::string> errors;    // texts among the pushed errors
  // Key/HDU/value triples of the output ("" for an absent keyword).
  std::vector<std::tuple<int, std::string, std::string>> keys;
};

// Declares the string keywords that some cases create. The RENAME case does without it, as the new
// keyword takes the type of its source, and so does the ADD of a COMMENT.
const std::string DIC =
    "DICTIONARY\n"
    "PROGID | string | programme\n"
    "TARGNAME | string | target name\n"
    "END_DICTIONARY\n";

// The mark is expected in the source header of the row, even when the keyword lands elsewhere:
// MOVE from 0 to 1 is recorded in header 0, RENAME within 1 in header 1. CHANGE records the new
// value, while MOVE, COPY, RENAME and REMOVE record the value the keyword had; ADD records the
// name alone.
std::vector<Case> cases() {
  // BITPIX is protected in all three actions, but with different outcomes: REMOVE skips it and
  // still counts as carried out, whereas RENAME and MOVE fail. A key source without "@" is looked
  // up in the header of its row, and "@1" directs it to header 1. A database source gives an empty
  // value and no failure. A table without rows still produces an output file, with a count of 0.
  return {
      {"AddFromConstant",
       DIC + "ADD | 0 | PROGID | | | | VALUE.CONST = 60.A-9000\n",
       SUCCESS,
       1,
       {HIST + "ADD: PROGID"},
       {},
       {"Executing action: Add.", "Adding keyword: PROGID in header: 0.",
        "Successfully Executed action: Add."},
       {},
       {{0, "PROGID", "60.A-9000"}}},
      {"ChangeCarriesTheNewValue",
       "CHANGE | 0 | EXPTIME | | | | VALUE.CONST = 20\n",
       SUCCESS,
       1,
       {HIST + "CHANGE: EXPTIME, 20"},
       {},
       {"Changing value of keyword: EXPTIME in header: 0.",
        "Successfully Executed action: Change."},
       {},
       {{0, "EXPTIME", "20"}}},
      {"CopyToAnotherHeader",
       DIC + "COPY | 0 | OBJECT | 1 | TARGNAME |\n",
       SUCCESS,
       1,
       {HIST + "COPY: OBJECT->TARGNAME, NGC 1"},
       {},
       {"Copying the keyword: OBJECT from header: 0, to keyword: TARGNAME in header: 1.",
        "Successfully Executed action: Copy."},
       {},
       {{1, "TARGNAME", "NGC 1"}, {0, "OBJECT", "NGC 1"}}},
      {"RenameTakesTheSourceType",
       "RENAME | 1 | GAIN | | CONAD |\n",
       SUCCESS,
       1,
       {},
       {HIST + "RENAME: GAIN->CONAD, 1.25"},
       {"Renaming key: GAIN to: CONAD in header: 1.", "Successfully Executed action: Rename."},
       {},
       {{1, "CONAD", "1.25"}, {1, "GAIN", ""}}},
      {"MoveBetweenHeaders",
       "MOVE | 0 | RA | 1 | |\n",
       SUCCESS,
       1,
       {HIST + "MOVE: RA, 12.5"},
       {},
       {"Moving keyword: RA from header: 0 to header: 1.", "Successfully Executed action: Move."},
       {},
       {{1, "RA", "12.5"}, {0, "RA", ""}}},
      {"MoveWithinOneHeaderRemovesNothing",
       "MOVE | 0 | RA | 0 | |\n",
       SUCCESS,
       1,
       {HIST + "MOVE: RA, 12.5"},
       {},
       {"Successfully Executed action: Move."},
       {},
       {{0, "RA", "12.5"}}},
      {"RemovePatternOverSeveralKeywords",
       "REMOVE | 0 | OB* | | |\n",
       SUCCESS,
       1,
       {HIST + "REMOVE: OBJECT, NGC 1", HIST + "REMOVE: OBSERVER, Jane"},
       {},
       {"Removing keyword(s) with pattern: OB* from header: 0.", "Removing keyword: OBJECT.",
        "Removing keyword: OBSERVER.", "Successfully Executed action: Remove."},
       {},
       {{0, "OBJECT", ""}, {0, "OBSERVER", ""}, {0, "EXPTIME", "10"}}},
      {"RemoveOfBitpixKeepsItAndSucceeds",
       "REMOVE | 0 | BITPIX | | |\n",
       SUCCESS,
       1,
       {},
       {},
       {"WARNING: Request to rename/move/remove keyword BITPIX ignored.",
        "Successfully Executed action: Remove."},
       {},
       {{0, "BITPIX", "16"}}},
      {"RenameOfBitpixFails",
       "RENAME | 0 | BITPIX | | BITS |\n",
       FAILURE,
       0,
       {},
       {},
       {"WARNING: Request to rename/move/remove keyword BITPIX ignored."},
       {"ftuERR_GEN: Problem occurred performing action: Rename."},
       {}},
      {"MoveOfBitpixFails",
       "MOVE | 0 | BITPIX | 1 | |\n",
       FAILURE,
       0,
       {},
       {},
       {"WARNING: Request to rename/move/remove keyword BITPIX ignored."},
       {"ftuERR_GEN: Problem occurred performing action: Move."},
       {}},
      {"MissingSourceHeader",
       "CHANGE | 5 | EXPTIME | | | | VALUE.CONST = 1\n",
       FAILURE,
       0,
       {},
       {},
       {},
       {"Error accessing header number 5 in FITS file ",
        "Problem occurred performing action: Change."},
       {}},
      {"MissingTargetHeader",
       DIC + "COPY | 0 | OBJECT | 7 | TARGNAME |\n",
       FAILURE,
       0,
       {},
       {},
       {},
       {"Error accessing header number 7 in FITS file ",
        "Problem occurred performing action: Copy."},
       {}},
      {"KeySourceInNoHeader",
       DIC + "ADD | 1 | PROGID | | | | VALUE.KEY = NOSUCH\n",
       FAILURE,
       0,
       {},
       {},
       {"Error retrieving keyword NOSUCH from FITS header 1."},
       {"ftuERR_GEN: Error retrieving keyword NOSUCH from FITS header 1."},
       {}},
      {"KeySourceWithEmptyReference",
       DIC + "ADD | 0 | PROGID | | | | VALUE.KEY =\n",
       FAILURE,
       0,
       {},
       {},
       {"Keyword missing for a value source for action ADD."},
       {"ftuERR_GEN: Keyword missing for a value source for action ADD."},
       {}},
      {"KeySourceOfANamedHeader",
       "CHANGE | 0 | OBJECT | | | | VALUE.KEY@1 = EXTNAME\n",
       SUCCESS,
       1,
       {HIST + "CHANGE: OBJECT, SCI"},
       {},
       {"Getting value from header 1 specified in Value Source."},
       {},
       {{0, "OBJECT", "SCI"}}},
      {"DbSourceIsEmpty",
       DIC + "ADD | 0 | PROGID | | | | VALUE.DB = select 1\n",
       SUCCESS,
       1,
       {HIST + "ADD: PROGID"},
       {},
       {"Querying value from DB, DB query: select 1."},
       {},
       {{0, "PROGID", ""}}},
      {"AddOfComment",
       "ADD | 0 | COMMENT | | | | VALUE.CONST = a remark\n",
       SUCCESS,
       1,
       {HIST + "ADD: COMMENT"},
       {},
       {"Successfully Executed action: Add."},
       {},
       {}},
      {"ValueThatDoesNotFitTheType",
       "CHANGE | 0 | EXPTIME | | | | VALUE.CONST = long\n",
       FAILURE,
       0,
       {},
       {},
       {},
       {"Problem occurred performing action: Change."},
       {}},
      {"NoRows",
       "# nothing to do\n",
       SUCCESS,
       0,
       {},
       {},
       {"No Translation Actions carried out on file "},
       {},
       {{0, "EXPTIME", "10"}}},
  };
}

// Looks for a part because the messages also hold paths and prefixes that a case does not spell
// out. An empty list gives false.
bool anyHolds(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(TranslationTest, ActionsTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The output of the case before has to go, since an existing file makes the translation fail
    // unless overwriting is allowed.
    unlink(output().c_str());
    // Without the reset, an error pushed by an earlier case could satisfy the check of this one.
    errResetStack(&stdErr);
    // The failing cases must load as well: their tables are well formed, and the failure has to
    // come from the translation.
    ASSERT_EQ(SUCCESS, load(c.table));
    EXPECT_EQ(c.result, translate());
    EXPECT_EQ(c.count, ftt_->GetNoOfTransCount());
    for (const std::string& line : c.logs) EXPECT_TRUE(logHas(line)) << line << "\n" << log_;
    for (const std::string& error : c.errors) EXPECT_TRUE(anyHolds(errors(), error)) << error;
    // A failure in any action must leave no output at all, so there is nothing further to compare.
    if (c.result == FAILURE) {
      EXPECT_NE(0, access(output().c_str(), F_OK)) << "no file is written after a failure";
      EXPECT_EQ(utilERR_FATAL, ftt_->Severity());
      continue;
    }
    ASSERT_EQ(0, access(output().c_str(), F_OK)) << log_;
    // Comparing the whole list also catches a mark too many, as for the ignored removal of BITPIX,
    // where both lists are empty.
    EXPECT_EQ(c.history0, commentary(output(), 0, "HISTORY"));
    EXPECT_EQ(c.history1, commentary(output(), 1, "HISTORY"));
    for (const auto& key : c.keys)
      EXPECT_EQ(std::get<2>(key), keyValue(output(), std::get<0>(key), std::get<1>(key)))
          << std::get<1>(key);
    EXPECT_EQ("", fitsverifyErrors(output()));
    // Actions change headers only; the data units must come through byte for byte.
    EXPECT_EQ(dataUnits(input_), dataUnits(output()));
  }
}

TEST_F(TranslationTest, AddOfCommentWritesTheCardAndTheMark) {
  ASSERT_EQ(SUCCESS, load("ADD | 0 | COMMENT | | | | VALUE.CONST = a remark\n"));
  ASSERT_EQ(SUCCESS, translate());
  const std::vector<std::string> comments = commentary(output(), 0, "COMMENT");
  // The iterator arithmetic below needs at least three cards.
  ASSERT_LE(3u, comments.size());
  const std::vector<std::string> last(comments.end() - 3, comments.end());
  // The added text follows the comment that was there before, and the mark with the name of the
  // table comes last.
  const std::vector<std::string> expected = {"made by the test", "a remark", HIST + "table.ftt"};
  EXPECT_EQ(expected, last);
}

TEST_F(TranslationTest, GeneratorKeepsStructureAndWritesChecksums) {
  // A pattern that matches NAXIS, NAXISn and the table's TFORMn still gives a valid file.
  ASSERT_EQ(SUCCESS, load("REMOVE | 0 | NAXIS* | | |\nREMOVE | 2 | T* | | |\n"));
  ASSERT_EQ(SUCCESS, translate());
  // Keywords that describe the structure of the data are written again although the pattern
  // removed them, so NAXIS and TFORM1 are still there. TTYPE1 is not needed to read the table and
  // stays away.
  EXPECT_EQ("2", keyValue(output(), 0, "NAXIS"));
  EXPECT_EQ("E", keyValue(output(), 2, "TFORM1"));
  EXPECT_EQ("", keyValue(output(), 2, "TTYPE1"));
  EXPECT_EQ(3u, commentary(output(), 0, "HISTORY").size()) << "NAXIS, NAXIS1, NAXIS2";
  // The removals are recorded all the same, one mark for each keyword: with two columns that is 1
  // + 2 + 2 = 5.
  EXPECT_EQ(5u, commentary(output(), 2, "HISTORY").size()) << "TFIELDS, TTYPEn, TFORMn";
  for (int hdu = 0; hdu < 3; ++hdu) EXPECT_NE("", keyValue(output(), hdu, "CHECKSUM")) << hdu;
  EXPECT_EQ("", fitsverifyErrors(output()));
  EXPECT_EQ(dataUnits(input_), dataUnits(output()));
}

TEST_F(TranslationTest, AnExistingOutputIsReplacedOnlyWhenAsked) {
  ASSERT_EQ(SUCCESS, load("CHANGE | 0 | EXPTIME | | | | VALUE.CONST = 20\n"));
  testsupport::writeFile(output(), "not yours");
  EXPECT_EQ(FAILURE, translate());
  EXPECT_TRUE(anyHolds(errors(), "Output file " + output() + " exists already"));
  EXPECT_EQ("not yours", testsupport::readFile(output()));
  // The refused run left a fatal error behind, which is cleared before the same object translates
  // again.
  ftt_->ClearStack();
  ftt_->Conditions().overwrite_ = 1;
  ASSERT_EQ(SUCCESS, translate());
  EXPECT_EQ("20", keyValue(output(), 0, "EXPTIME"));
  // Replacing the file must leave nothing else beside it, such as a temporary file.
  EXPECT_EQ(std::vector<std::string>{"in.fits"}, testsupport::entryNames(dir_.file("out")));
  // A file named by targetFile_.
  std::snprintf(ftt_->Conditions().targetFile_, sizeof ftt_->Conditions().targetFile_, "%s",
                dir_.file("named.fits").c_str());
  ASSERT_EQ(SUCCESS, translate());
  EXPECT_EQ("20", keyValue(dir_.file("named.fits"), 0, "EXPTIME"));
}

TEST_F(TranslationTest, WithoutHistoryNoCardsAreWritten) {
  ASSERT_EQ(SUCCESS, load("CHANGE | 0 | EXPTIME | | | | VALUE.CONST = 20\n"));
  // Both switches are off, so the change of EXPTIME is the only effect looked for: no mark and no
  // CHECKSUM card.
  ftt_->Conditions().history_ = 0;
  ftt_->Conditions().checksum_ = 0;
  ASSERT_EQ(SUCCESS, translate());
  EXPECT_TRUE(commentary(output(), 0, "HISTORY").empty());
  EXPECT_EQ("", keyValue(output(), 0, "CHECKSUM"));
  EXPECT_EQ("20", keyValue(output(), 0, "EXPTIME"));
}

TEST_F(TranslationTest, HeaderTypesDatesAndSubstitution) {
  ASSERT_EQ(SUCCESS, load(""));
  ovrmFITS fits;
  ASSERT_EQ(vrmSUCCESS, fits.LoadHeader(input_.c_str()));
  EXPECT_EQ(1, ftt_->HeaderType(*fits.GetHdr(1)));
  EXPECT_EQ(2, ftt_->HeaderType(*fits.GetHdr(2)));
  EXPECT_EQ(4, ftt_->HeaderType(*fits.GetHdr(3)));
  // An object into which nothing was loaded has type 0, apart from the types of the real headers
  // above.
  ovrmFITS empty;
  EXPECT_EQ(0, ftt_->HeaderType(empty));
  EXPECT_STREQ(DATE, ftt_->Date());
  // With an argument Date sets the text, without one it returns it.
  EXPECT_EQ(SUCCESS, ftt_->Date("2027-01-01T00:00:00"));
  EXPECT_STREQ("2027-01-01T00:00:00", ftt_->Date());
  char text[] = "a/b/c";
  // Works in place and replaces each occurrence, not just the first.
  ftuFTT::SubstituteChr(text, '/', '_');
  EXPECT_STREQ("a_b_c", text);
}

TEST_F(TranslationTest, MissingFileIsPushedFatal) {
  ASSERT_EQ(SUCCESS, load(""));
  const std::string missing = dir_.file("none.fits");
  // The absent file has to be reported in three ways: in the log, as the severity and on the error
  // stack.
  EXPECT_EQ(FAILURE, translate(missing));
  EXPECT_TRUE(logHas("Could not locate FITS file: " + missing + "."));
  EXPECT_EQ(utilERR_FATAL, ftt_->Severity());
  EXPECT_TRUE(anyHolds(errors(), "Could not locate FITS file: " + missing + "."));
}

// Translates the fixture into out/ and returns that translated file, for a second run.
class RetranslationTest : public TranslationTest {
 protected:
  // Leaves a file that carries the mark of table.ftt and has EXPTIME 20, and loads a table of the
  // same name that sets 30. The value 30 therefore proves that a second run took place, and a
  // refusal shows that tables are matched by name and not by content.
  std::string translatedOnce() {
    EXPECT_EQ(SUCCESS, load("CHANGE | 0 | EXPTIME | | | | VALUE.CONST = 20\n"));
    EXPECT_EQ(SUCCESS, translate());
    const std::string once = dir_.file("once.fits");
    // Moves the result out of the output directory, so that the second run finds no file in its
    // way.
    EXPECT_EQ(0, rename(output().c_str(), once.c_str()));
    // Starts the second run with an empty stack, as a caller counts the errors it finds there.
    errResetStack(&stdErr);
    EXPECT_EQ(SUCCESS, load("CHANGE | 0 | EXPTIME | | | | VALUE.CONST = 30\n"));
    return once;
  }
  // The output takes the base name of its input, here once.fits.
  std::string second() const { return dir_.file("out/once.fits"); }
};

TEST_F(RetranslationTest, AlreadyTranslatedFileIsRefused) {
  const std::string once = translatedOnce();
  EXPECT_EQ(FAILURE, translate(once));
  EXPECT_TRUE(logHas("Checking if file already translated with this FTT ..."));
  ASSERT_EQ(1u, errors().size());
  EXPECT_EQ("ftuERR_GEN: FITS file: " + once +
                " has already been translated with the FTT: table.ftt. Use -force to force "
                "translation.",
            errors()[0]);
  // The refusal must come before anything is written.
  EXPECT_NE(0, access(second().c_str(), F_OK));
}

TEST_F(RetranslationTest, ForceSkipsTheCheck) {
  const std::string once = translatedOnce();
  // With force_ the check is left out altogether, so neither its opening message nor its timing
  // may appear in the log.
  ftt_->Conditions().force_ = 1;
  EXPECT_EQ(SUCCESS, translate(once));
  EXPECT_FALSE(logHas("Checking if file already translated"));
  EXPECT_FALSE(logHas("Time for checking for FTU translation comment"));
  EXPECT_EQ("30", keyValue(second(), 0, "EXPTIME"));
}

TEST_F(RetranslationTest, TolerantWarnsAndTranslatesAgain) {
  const std::string once = translatedOnce();
  // Unlike force_, tolerant_ still runs the check, as the timing message shows, but the mark it
  // finds no longer stops the translation.
  ftt_->Conditions().tolerant_ = 1;
  EXPECT_EQ(SUCCESS, translate(once));
  EXPECT_TRUE(logHas("Time for checking for FTU translation comment"));
  EXPECT_EQ("30", keyValue(second(), 0, "EXPTIME"));
  // One card from each run.
  EXPECT_EQ(2u, commentary(second(), 0, "HISTORY").size());
  // What was only warned about must not remain as an error of the object.
  EXPECT_EQ(utilERR_NO_ERROR, ftt_->Severity());
}

TEST_F(RetranslationTest, AnotherTableOrAPathStillMatchesByBaseName) {
  const std::string once = translatedOnce();
  // The same table given with a path: the mark holds its base name.
  ASSERT_EQ(SUCCESS, ftt_->LoadFtt((dir_.path() + "/./table.ftt").c_str()));
  EXPECT_STREQ("table.ftt", ftt_->FttFileName());
  EXPECT_EQ(FAILURE, translate(once));
  // Another table does not match.
  testsupport::writeFile(dir_.file("other.ftt"), "CHANGE | 0 | EXPTIME | | | | VALUE.CONST = 40\n");
  errResetStack(&stdErr);
  // The refusal above is cleared before the next table is loaded, so that only the new run is
  // judged.
  ftt_->ClearStack();
  ASSERT_EQ(SUCCESS, ftt_->LoadFtt(dir_.file("other.ftt").c_str()));
  EXPECT_EQ(SUCCESS, translate(once));
  EXPECT_EQ("40", keyValue(second(), 0, "EXPTIME"));
}

TEST_F(TranslationTest, TolerantFailureIsNotCountedAsCarriedOut) {
  // The first two rows fail because NOSUCH does not exist; the third has a constant and works. The
  // count below is therefore 1.
  ASSERT_EQ(SUCCESS, load(DIC + "ADD | 0 | PROGID | | | | VALUE.KEY = NOSUCH\n"
                                "CHANGE | 0 | EXPTIME | | | | VALUE.KEY = NOSUCH\n"
                                "CHANGE | 0 | RA | | | | VALUE.CONST = 13.5\n"));
  ftt_->Conditions().tolerant_ = 1;
  ASSERT_EQ(SUCCESS, translate());
  EXPECT_EQ(1, ftt_->GetNoOfTransCount());
  EXPECT_FALSE(logHas("Successfully Executed action: Add."));
  // This can only come from the row for RA, since the CHANGE of EXPTIME failed.
  EXPECT_TRUE(logHas("Successfully Executed action: Change."));
  EXPECT_TRUE(logHas("WARNING: ftu ftuERR_GEN: Problem occurred performing action: Add."));
  EXPECT_TRUE(logHas("Tolerant Mode used - ignoring WARNING(s)."));
  EXPECT_TRUE(
      logHas("Number of Translation Actions carried out successfully on file " + input_ + ": 1."));
  EXPECT_EQ("13.5", keyValue(output(), 0, "RA"));
  // The failed ADD must not leave an empty PROGID behind, which the lookup reports like an absent
  // one.
  EXPECT_EQ("", keyValue(output(), 0, "PROGID"));
}

TEST_F(TranslationTest, GenValueStopsBeforeASeventeenthValue) {
  ASSERT_EQ(SUCCESS, load(""));
  ovrmFITS fits;
  ASSERT_EQ(vrmSUCCESS, fits.LoadHeader(input_.c_str()));
  ftuTRANSLATION translation;
  translation.SetAction(ftuCHANGE);
  // One more than the 16 sources allowed. The row is built by hand because the loader already
  // refuses such a table, so GenValue would not be reached through it.
  for (int i = 0; i < 17; ++i) {
    ftuVALUE_SRC* source = new ftuVALUE_SRC;
    source->SetSource("VALUE.CONST");
    source->SetReference("x");
    // The translation owns the source from here on and deletes it, so the test does not.
    translation.AddValue(source);
  }
  utilFITS_VAL value;
  char text[ftuFTT::VALUE_SIZE] = "";
  EXPECT_EQ(FAILURE, ftt_->GenValue(fits, "EXPTIME", translation, value, text));
  EXPECT_EQ(std::vector<std::string>{"ftuERR_GEN: Too many value sources for action CHANGE"},
            errors());
}

TEST_F(TranslationTest, LoaderRefusesBadRows) {
  // The six leading fields of a row; the loop appends 17 value sources, one too many.
  std::string seventeen = "ADD | 0 | COMMENT | | | echo $1";
  for (int i = 0; i < 17; ++i) seventeen += " | VALUE.CONST = x";
  const struct {
    std::string table;
    std::string message;
  } cases[] = {
      {seventeen + "\n", "Line 1: more than 16 value sources."},
      {"# c\nADDX | 0 | A | | |\n", "Line 2: unknown action ADDX."},
      {"ADD | x | A | | |\n", "Line 1: a header number is 0 to 999."},
      {"ADD | 0 | A | | | | VALUE.NOPE = 1\n", "Line 1: bad value source VALUE.NOPE = 1"},
      {"RENAME | 0 | A | | |\n", "Line 1: RENAME needs a target key."},
      {"ADD | 0 | A\n", "Line 1: a translation has at least six fields"},
      {"DICTIONARY\nA | text | x\nEND_DICTIONARY\n", "Line 2: a dictionary line is"},
      {"DICTIONARY\n", "has no END_DICTIONARY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FAILURE, load(c.table)) << c.table;
    EXPECT_TRUE(anyHolds(errors(), c.message)) << c.message;
    // A refused table must leave no rows behind that a later translation could carry out.
    EXPECT_EQ(0, ftt_->NoOfTranslations());
    // Keeps the message of this case from being found in the next one.
    errResetStack(&stdErr);
  }
}

}  // namespace
}  // namespace ftutest
