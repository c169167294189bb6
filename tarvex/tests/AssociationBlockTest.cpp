/*
 * Pins down the text format of association block files and the small data types that hold the
 * result. Most of the grammar is checked by a table: each row is written to a temporary file,
 * parsed, and all parsed fields are compared as one string, so a value that lands in the wrong
 * field shows as well. The remaining tests cover log messages, unreadable files, the block's role
 * as an ACE message, its printed form, the state names and the file identifiers.
 */
#include "AssociationBlock.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Tolmar.h"
#include "TarvexTestSupport.h"

using namespace testsupport;

namespace {

// Every field the grammar fills, in one comparable text.
std::string describe(const AssociationBlock& ab) {
  // Values are bracketed and divided by "|", so an empty or shifted word shows in the comparison.
  // The file states are left out and checked separately in the table test.
  std::ostringstream out;
  out << "recipe=" << ab.recipe << ";name=" << ab.abName << ";instrument=" << ab.instrument
      << ";root=" << ab.prodRootName << ";path=" << ab.prodPath << ";params=";
  for (const std::string& p : ab.recipeParams) out << "[" << p << "]";
  out << ";raw=";
  for (const ABFile& f : ab.rawFiles) out << "[" << f.filePath.string() << "|" << f.category << "]";
  out << ";mcalib=";
  for (const ABFile& f : ab.mcalibFiles) {
    out << "[" << (f.isVirtual() ? "V" : "R") << "|" << f.filePath.string() << "|" << f.category
        << "]";
  }
  return out.str();
}

const std::string EMPTY = "recipe=;name=;instrument=;root=;path=;params=;raw=;mcalib=";

// One row of the table: the file's content, the result of parse() and the fields afterwards. The
// fields count for failing rows too.
struct GrammarCase {
  const char* name;
  std::string content;
  int result;
  std::string expected;
};

// GoogleTest uses this operator to print the parameter; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const GrammarCase& c) { return out << c.name; }

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, FileGivesFields) {
  const GrammarCase& c = GetParam();
  const TempDir dirTemp("tarvexTest");
  const fs::path dir(dirTemp.path());
  writeFile((dir / "x.ab").string(), c.content);
  AssociationBlock ab(dir / "x.ab");
  // The fields are compared even after -1, because parse() keeps what it had read before the bad
  // line.
  EXPECT_EQ(c.result, ab.parse());
  EXPECT_EQ(c.expected, describe(ab));
  // Parsing does not look for the named files, which do not exist here; their state stays
  // undefined.
  for (const ABFile& f : ab.rawFiles) EXPECT_EQ(FILE_UNDEFINED, f.fileState);
}

// Words are taken by position. In MCalibKinds, "MCALIB /c/x.fits REAL B5" has /c/x.fits as its
// kind, which is not VIRTUAL and so counts as real; the path becomes REAL and the category B5. A
// line with too few words or with NONE as its second word is skipped without an error, while
// further words are dropped. A control character in a path ends the parse: "RECIPE later" is not
// read, but "r" from before it stays. The last argument makes test names from the row names, which
// therefore have to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, Grammar,
    ::testing::Values(
        GrammarCase{"EmptyFile", "", 0, EMPTY},
        GrammarCase{"RecipeNoneKeepsEarlier", "RECIPE first\nRECIPE NONE\n", 0,
                    "recipe=first;name=;instrument=;root=;path=;params=;raw=;mcalib="},
        GrammarCase{"SecondRecipeWins", "RECIPE a\nRECIPE b\n", 0,
                    "recipe=b;name=;instrument=;root=;path=;params=;raw=;mcalib="},
        GrammarCase{"TabSeparator", "RECIPE\tdet_bias\n", 0,
                    "recipe=det_bias;name=;instrument=;root=;path=;params=;raw=;mcalib="},
        // Runs of blanks and tabs count as one separator, leading and trailing ones as none.
        GrammarCase{
            "RunsOfBlanksAndTabs", "  RAWFILE \t  /d/a.fits \t\t SCI   \nPARAM\t\t  p1  p2\t\n", 0,
            "recipe=;name=;instrument=;root=;path=;params=[p1];raw=[/d/a.fits|SCI];mcalib="},
        GrammarCase{"CrLfLineEnds",
                    "RECIPE r\r\nRAWFILE /d/a.fits SCI\r\nMCALIB REAL /c/b.fits BIAS\r\n", 0,
                    "recipe=r;name=;instrument=;root=;path=;params=;raw=[/d/a.fits|SCI];mcalib=[R|/"
                    "c/b.fits|BIAS]"},
        GrammarCase{"CrLfTrailingBlank", "PROD_PATH /p \r\n", 0,
                    "recipe=;name=;instrument=;root=;path=/p;params=;raw=;mcalib="},
        GrammarCase{"RawFileRules",
                    "RAWFILE NONE SCI\nRAWFILE /d/only\nRAWFILE /d/a.fits SCI extra\n", 0,
                    "recipe=;name=;instrument=;root=;path=;params=;raw=[/d/a.fits|SCI];mcalib="},
        GrammarCase{
            "MCalibKinds",
            "MCALIB VIRTUAL /c/v.fits B1\nMCALIB REAL /c/r.fits B2\nMCALIB OTHER /c/o.fits B3\n"
            "MCALIB NONE /c/n.fits B4\nMCALIB REAL /c/three\nMCALIB /c/x.fits REAL B5\n",
            0,
            "recipe=;name=;instrument=;root=;path=;params=;raw=;mcalib=[V|/c/v.fits|B1][R|/c/"
            "r.fits|B2]"
            "[R|/c/o.fits|B3][R|REAL|B5]"},
        GrammarCase{"ParamKeepsSecondWordOnly", "PARAM a b\nPARAM NONE\nPARAM c\n", 0,
                    "recipe=;name=;instrument=;root=;path=;params=[a][c];raw=;mcalib="},
        GrammarCase{"NamedValues",
                    "AB_NAME n\nINSTRUMENT i\nPROD_ROOT_NAME r\nPROD_PATH /p\nINSTRUMENT NONE\n", 0,
                    "recipe=;name=n;instrument=i;root=r;path=/p;params=;raw=;mcalib="},
        GrammarCase{"IgnoredLines", "recipe lower\nRECIPE\nFOO bar\n\n   \n# RECIPE x\n", 0, EMPTY},
        GrammarCase{
            "NoFinalLineFeed", "RAWFILE /d/a.fits SCI\nRECIPE last", 0,
            "recipe=last;name=;instrument=;root=;path=;params=;raw=[/d/a.fits|SCI];mcalib="},
        GrammarCase{"ControlCharacterInRawPath",
                    "RECIPE r\nRAWFILE /d/a\x01.fits SCI\nRECIPE later\n", -1,
                    "recipe=r;name=;instrument=;root=;path=;params=;raw=;mcalib="},
        GrammarCase{"CarriageReturnInsideCalibPath", "MCALIB VIRTUAL /c/a\rMCALIB.fits B\n", -1,
                    EMPTY},
        GrammarCase{"EscapeInCalibPath", "MCALIB REAL /c/\x1b[2J.fits B\n", -1, EMPTY},
        GrammarCase{"EightBitNamesAreFine", "RAWFILE /d/\xc3\xa9t\xc3\xa9.fits SCI\n", 0,
                    "recipe=;name=;instrument=;root=;path=;params=;raw=[/d/"
                    "\xc3\xa9t\xc3\xa9.fits|SCI];mcalib="}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

// The association-block lines rest on this rule of the utility library's split.
TEST(AssociationBlock, SplitDropsEmptyWords) {
  std::vector<std::string> words;
  // The result is the number of words. Were empty words kept, the two leading blanks would push
  // RAWFILE away from the first position and the line would not be recognised.
  EXPECT_EQ(3, Tolmar::split("  RAWFILE    /a   SCI  ", " ", words));
  EXPECT_EQ((std::vector<std::string>{"RAWFILE", "/a", "SCI"}), words);
}

TEST(AssociationBlock, ControlCharacterIsReportedReadably) {
  const TempDir dirTemp("tarvexTest");
  const fs::path dir(dirTemp.path());
  // The hexadecimal escape ends at the z, which is no hexadecimal digit, so the path holds byte
  // 0x07 followed by z.
  writeFile((dir / "x.ab").string(), "RAWFILE /d/a\x07z.fits SCI\n");
  AssociationBlock ab(dir / "x.ab");
  LogCapture log;
  EXPECT_EQ(-1, ab.parse());
  EXPECT_TRUE(log.contains(
      "AssociationBlock::parseLine() - file path [/d/a\\x07z.fits] holds a control character."))
      << log.text();
  // Two lines are expected: one names the offending path, the other the block file it stands in,
  // which the first does not tell.
  EXPECT_TRUE(log.contains("AssociationBlock::parse() - AB file [" + (dir / "x.ab").string() +
                           "] names a file with a control character."));
  // The bell byte itself must not reach the log, where a terminal would act on it.
  EXPECT_FALSE(log.contains("\x07"));
}

TEST(AssociationBlock, UnreadableFilesFail) {
  const TempDir dirTemp("tarvexTest");
  const fs::path dir(dirTemp.path());
  LogCapture log;
  AssociationBlock missing(dir / "gone.ab");
  EXPECT_EQ(-1, missing.parse());
  EXPECT_TRUE(log.contains("ERROR [ "));
  EXPECT_TRUE(log.contains("AssociationBlock::parse() - could not open AB file [" +
                           (dir / "gone.ab").string() + "]."));

  // On Linux a directory can be opened for reading and only the read fails, so this takes another
  // error path than the missing file above.
  AssociationBlock directory(dir);
  EXPECT_EQ(-1, directory.parse());
  EXPECT_TRUE(log.contains("AssociationBlock::parse() - filesystem error parsing AB file [" +
                           dir.string() + "]."))
      << log.text();
}

TEST(AssociationBlock, SuccessfulParseRunsTheStubCheck) {
  const TempDir dirTemp("tarvexTest");
  const fs::path dir(dirTemp.path());
  writeFile((dir / "x.ab").string(), "RECIPE r\n");
  AssociationBlock ab(dir / "x.ab");
  LogCapture log;
  EXPECT_EQ(0, ab.parse());
  // The stub's warning is the sole sign that parse() calls the check, so the test has to change
  // when the method gets a real body.
  EXPECT_TRUE(log.contains("WARN  [ "));
  EXPECT_TRUE(log.contains("AssociationBlock::checkAssociationBlock() - THIS METHOD IS A STUB."));
}

TEST(AssociationBlock, IsAnEmptyDataMessage) {
  AssociationBlock ab("/sub/x.ab");
  EXPECT_EQ(AB_UNDEFINED, ab.abState);
  // The type has to be plain data, so that a task does not take the block for the hang-up message
  // that ends its threads.
  EXPECT_EQ(ACE_Message_Block::MB_DATA, ab.msg_type());
  EXPECT_EQ(0u, ab.msg_priority());
  // The content sits in the members and not in the message buffer. ACE limits its queues by bytes,
  // so waiting blocks do not count towards that limit.
  EXPECT_EQ(0u, ab.total_size());
  EXPECT_EQ("/sub/x.ab", ab.abFilePath.string());
  AssociationBlock empty;
  EXPECT_TRUE(empty.abFilePath.empty());
}

TEST(AssociationBlock, AsString) {
  AssociationBlock ab("/proc/x.ab");
  ab.instrument = "INS";
  ab.recipe = "rec";
  ab.prodPath = "/prod";
  // Recipe parameters are not part of the printed form. Fields without a value are printed all the
  // same, with the keyword and a blank.
  ab.recipeParams.push_back("not-shown");
  ab.rawFiles.push_back(ABFile("/d/a.fits", "SCI", true));
  ab.mcalibFiles.push_back(ABFile("/c/b.fits", "BIAS", true));
  // The third argument tells real from virtual: false makes this a virtual calibration file,
  // printed as MCALIB VIRTUAL.
  ab.mcalibFiles.push_back(ABFile("/c/v.done", "0", false));
  EXPECT_EQ(
      "=== BEGIN /proc/x.ab===\n"
      "INSTRUMENT INS\n"
      "RECIPE rec\n"
      "AB_NAME \n"
      "PROD_ROOT_NAME \n"
      "PROD_PATH /prod\n"
      "RAWFILE /d/a.fits SCI\n"
      "MCALIB REAL /c/b.fits BIAS\n"
      "MCALIB VIRTUAL /c/v.done 0\n"
      "=== END /proc/x.ab===\n",
      ab.asString());
}

TEST(AssociationBlock, StateNames) {
  const std::vector<std::pair<ABState, std::string>> names = {
      {AB_UNDEFINED, "AB_UNDEFINED"},
      {AB_RECEIVED, "AB_RECEIVED"},
      {AB_PARSED, "AB_PARSED"},
      {AB_FRAMES_PENDING, "AB_FRAMES_PENDING"},
      {AB_FRAMES_AVAILABLE, "AB_FRAMES_AVAILABLE"},
      {AB_SCHEDULED, "AB_SCHEDULED"},
      {AB_FAILED, "AB_FAILED"}};
  AssociationBlock ab;
  for (const auto& entry : names) {
    ab.abState = entry.first;
    EXPECT_EQ(entry.second, ab.abStateString());
  }
  // Seven states numbered from 0 end at 6. A state added before AB_FAILED changes this number and
  // is a reminder to extend the table above.
  EXPECT_EQ(6, static_cast<int>(AB_FAILED));
  LogCapture log;
  // No state has this number, so the fallback text is returned and the number goes to the log.
  ab.abState = static_cast<ABState>(42);
  EXPECT_STREQ("*** UNKNOWN STATE ***", ab.abStateString());
  EXPECT_TRUE(log.contains("AssociationBlock::abStateString() - unknown AB state [42]."));
}

TEST(ABFile, FileIdsAndKinds) {
  // The identifier is the last path component without its last extension. The dots in the time
  // stamp therefore survive and only ".fits" goes, "a.fits.Z" loses just ".Z", and ".fits" leaves
  // nothing. The dot in the directory "/d.x" is not looked at, so "raw" stays whole.
  const std::vector<std::pair<std::string, std::string>> ids = {
      {"/d/XYZ.2008-01-01T00:00:00.000.fits", "XYZ.2008-01-01T00:00:00.000"},
      {"/d/raw", "raw"},
      {"/d/.fits", ""},
      {"a.fits.Z", "a.fits"},
      {"/d.x/raw", "raw"},
      {"plain", "plain"}};
  for (const auto& entry : ids)
    EXPECT_EQ(entry.second, ABFile(entry.first, "SCI", true).getFileID()) << entry.first;

  const ABFile virt("/c/m.done", "0", false);
  EXPECT_TRUE(virt.isVirtual());
  EXPECT_EQ("0", virt.getCategory());
  EXPECT_EQ(FILE_UNDEFINED, virt.fileState);
  // A file made without arguments counts as real.
  EXPECT_FALSE(ABFile().isVirtual());
}

}  // namespace
