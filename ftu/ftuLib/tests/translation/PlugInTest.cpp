/*
 * Runs small shell scripts as plug-ins and checks how their output, exit status and arguments
 * affect a translation. Six of the seven tests write a script with plugIn(), put its path into a
 * table for load(), run translate(), and then look at the output header, the captured log or the
 * error stack. The remaining one calls ExecPlugIn() directly to see the result buffer itself.
 * load() has to come before translate(), ExecPlugIn() and errors(), because it creates the
 * executor they work on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "Files.h"
#include "TranslationFixture.h"

namespace ftutest {
namespace {

// Start of the HISTORY texts expected below. load() hands the executor the same DATE, so the
// comparisons do not depend on the clock.
const std::string HIST = std::string("FTU-2_5_2/") + DATE + "/";

bool anyHolds(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

class PlugInTest : public TranslationTest {};

TEST_F(PlugInTest, ValueOfAConversionFunction) {
  // The script prints two leading blanks and a trailing tab around its sum. The expected value has
  // neither, so the output is trimmed before it is stored: "  NGC 1+x" and a tab become "NGC 1+x".
  const std::string plug = plugIn("join.sh", "echo \"  $1+$2\t\"\n");
  ASSERT_EQ(SUCCESS, load("CHANGE | 0 | OBJECT | | | " + plug +
                          " $1 $2 | VALUE.KEY = OBJECT | VALUE.CONST = x\n"));
  ASSERT_EQ(SUCCESS, translate()) << log_;
  EXPECT_EQ("NGC 1+x", keyValue(output(), 0, "OBJECT"));
  EXPECT_TRUE(logHas("Invoking External Plug-In Conversion Function: " + plug + " 'NGC 1' 'x'"));
  EXPECT_TRUE(logHas("Result returned by External Plug-In Conversion Function: |NGC 1+x|."));
  EXPECT_EQ(1, ftt_->GetNoOfTransCount());
}

TEST_F(PlugInTest, FunctionValueSource) {
  const std::string plug = plugIn("const.sh", "echo '\"from a function\"'\n");
  // The script's output carries double quotes, but the keyword must end up without them.
  ASSERT_EQ(SUCCESS, load("CHANGE | 0 | OBSERVER | | | | VALUE.FCT = " + plug + "\n"));
  ASSERT_EQ(SUCCESS, translate()) << log_;
  EXPECT_EQ("from a function", keyValue(output(), 0, "OBSERVER"));
  EXPECT_TRUE(logHas("Getting value from a function: " + plug + "."));
}

TEST_F(PlugInTest, RemkeyForCopyRemovesTheSourceUncounted) {
  const std::string plug = plugIn("remkey.sh", "echo '#FTU-CMD: REMKEY'\n");
  ASSERT_EQ(SUCCESS, load("DICTIONARY\nTARGNAME | string | t\nEND_DICTIONARY\n"
                          "COPY | 0 | OBJECT | 1 | TARGNAME | " +
                          plug + " $1 |\n"));
  ASSERT_EQ(SUCCESS, translate()) << log_;
  EXPECT_EQ("", keyValue(output(), 0, "OBJECT"));
  EXPECT_EQ("", keyValue(output(), 1, "TARGNAME"));
  // Comparing the whole vector also proves that the removal leaves exactly one HISTORY card and
  // the copy leaves none.
  EXPECT_EQ(std::vector<std::string>{HIST + "REMOVE: OBJECT, NGC 1"},
            commentary(output(), 0, "HISTORY"));
  EXPECT_TRUE(
      logHas("External Plug-In returned: \"#FTU-CMD: REMKEY\". Removing keyword: OBJECT "
             "from header: 0."));
  EXPECT_EQ(0, ftt_->GetNoOfTransCount());
  EXPECT_FALSE(logHas("Successfully Executed action: Copy."));
}

TEST_F(PlugInTest, RemkeyForRenameRemovesTheTargetOnlyWhenPresent) {
  const std::string plug = plugIn("remkey.sh", "echo '#FTU-CMD: REMKEY'\n");
  // OBSERVER is there: it goes, OBJECT stays.
  ASSERT_EQ(SUCCESS, load("RENAME | 0 | OBJECT | | OBSERVER | " + plug + " |\n"));
  ASSERT_EQ(SUCCESS, translate()) << log_;
  EXPECT_EQ("", keyValue(output(), 0, "OBSERVER"));
  EXPECT_EQ("NGC 1", keyValue(output(), 0, "OBJECT"));
  EXPECT_EQ(std::vector<std::string>{HIST + "REMOVE: OBSERVER, Jane"},
            commentary(output(), 0, "HISTORY"));
  EXPECT_EQ(0, ftt_->GetNoOfTransCount());
  // OBJNAME is not: nothing changes.
  unlink(output().c_str());
  // With the first output deleted, the file read below can only come from this second run. load()
  // also starts a new executor, so nothing carries over from the first table.
  ASSERT_EQ(SUCCESS, load("RENAME | 0 | OBJECT | | OBJNAME | " + plug + " |\n"));
  ASSERT_EQ(SUCCESS, translate()) << log_;
  EXPECT_EQ("NGC 1", keyValue(output(), 0, "OBJECT"));
  EXPECT_TRUE(commentary(output(), 0, "HISTORY").empty());
}

TEST_F(PlugInTest, FailingPlugInsTable) {
  // The 256 in the messages is the raw wait status, which holds the exit code in its high byte:
  // exit 1 gives 1 * 256. The errors listed for a case are the ones that must appear; others may
  // be on the stack too.
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> errors;
  } cases[] = {
      {"IllegalCommand",
       "echo '#FTU-CMD: FOO'\n",
       {"ftuERR_GEN: Illegal FTU External Plug-In command line: #FTU-CMD: FOO."}},
      {"ErrorMessageAndExitStatus",
       "echo '#FTU-ERR: broken'\nexit 1\n",
       {"Plug-In Exit Code different from 0: 256.",
        "ftuERR_GEN: FTU External Plug-In returned error message: broken",
        "ftuERR_GEN: Problem occurred performing action: Change."}},
      {"ExitStatus", "echo 5\nexit 1\n", {"Plug-In Exit Code different from 0: 256."}},
      {"NoOutput", "exit 0\n", {"- Problem reading from pipe."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plug = plugIn(std::string(c.name) + ".sh", c.body);
    // Loading inside the loop gives each case its own executor, so an error left by an earlier
    // case cannot satisfy a later one.
    ASSERT_EQ(SUCCESS, load("CHANGE | 0 | EXPTIME | | | " + plug + " $1 | VALUE.KEY = EXPTIME\n"));
    EXPECT_EQ(FAILURE, translate());
    for (const std::string& error : c.errors) EXPECT_TRUE(anyHolds(errors(), error)) << error;
    // A non-zero access() means that no output file exists after the failed run.
    EXPECT_NE(0, access(output().c_str(), F_OK));
    // TearDown() runs once, after the whole table, so the global stack is emptied here between
    // cases.
    errResetStack(&stdErr);
  }
}

TEST_F(PlugInTest, OutputIsReadWholeUpTo255BytesAndCutAtTheFirstLineFeed) {
  // An empty table loads successfully and serves only to create the executor.
  ASSERT_EQ(SUCCESS, load(""));
  // 300 digits are cut to 255. In TwoWrites the pause splits the output, so a single read could
  // return just "a"; reading must go on until the line feed or the end. The text before the line
  // feed is then trimmed, turning " first " into "first".
  const struct {
    const char* name;
    std::string body;
    std::string result;
  } cases[] = {
      {"ThreeHundredBytes", "printf '%0300d' 0\n", std::string(255, '0')},
      {"TwoWrites", "printf a\nsleep 0.2\nprintf 'b\\n'\n", "ab"},
      {"SecondLineDropped", "printf ' first \\nsecond\\n'\n", "first"},
      // The plug-in writes far more than the pipe holds; it must not die of a broken pipe.
      {"LongOutputExitsCleanly", "printf 'v\\n'\nhead -c 200000 /dev/zero\n", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char result[ftuFTT::VALUE_SIZE];
    EXPECT_EQ(SUCCESS,
              ftt_->ExecPlugIn(plugIn(std::string(c.name) + ".sh", c.body).c_str(), result))
        << (errors().empty() ? "" : errors().back());
    EXPECT_EQ(c.result, result);
  }
}

TEST_F(PlugInTest, FileValuesReachThePlugInAsOneUnchangedArgument) {
  // Holds both kinds of quotes, a semicolon, two command substitutions, a backslash and a
  // wildcard. If a shell interpreted the text instead of passing it on, the argument would change
  // or the file "pwned" would appear.
  const std::string value = "it's \"x\"; touch " + dir_.file("pwned") + " $(id) `id` \\ *";
  const std::string args = dir_.file("args.txt");
  const std::string plug =
      plugIn("args.sh", "printf '%s\\n' \"$#\" \"$1\" > " + args + "\necho ok\n");
  // The first line stores the value in OBJECT and the second reads it back from there, so the
  // order of the two lines matters.
  ASSERT_EQ(SUCCESS, load("CHANGE | 0 | OBJECT | | | | VALUE.CONST = " + value +
                          "\nCHANGE | 0 | OBSERVER | | | " + plug + " $1 | VALUE.KEY = OBJECT\n"));
  ASSERT_EQ(SUCCESS, translate()) << log_;
  // The script writes its argument count before the argument, so the leading 1 shows that the
  // blanks in the value did not split it.
  EXPECT_EQ("1\n" + value + "\n", testsupport::readFile(args));
  EXPECT_NE(0, access(dir_.file("pwned").c_str(), F_OK));
  EXPECT_EQ("ok", keyValue(output(), 0, "OBSERVER"));
}

}  // namespace
}  // namespace ftutest
