// Condor submission through the stand-in submit commands.
#include "CondorSubmit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "CondorDag.h"
#include "CondorJob.h"
#include "Files.h"
#include "LogCapture.h"
#include "TempDir.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string SUBMIT = std::string(CONDOR_STANDIN_DIR) + "/condor_submit";
const std::string SUBMIT_DAG = std::string(CONDOR_STANDIN_DIR) + "/condor_submit_dag";

// Builds the complete text expected in a submit file, compared character by character, so the
// padding and line order matter. Output and error names derive from the submit file's own name;
// the log is passed separately because its name follows another rule.
std::string submitFile(const std::string& executable, const std::string& arguments,
                       const std::string& log, const std::string& fileName,
                       const std::string& workingDir) {
  return "universe              = vanilla\n"
         "executable            = " +
         executable +
         "\n"
         "output                = " +
         fileName +
         ".out\n"
         "error                 = " +
         fileName +
         ".err\n"
         "log                   = " +
         log +
         "\n"
         "arguments             = " +
         arguments +
         "\n"
         "should_transfer_files = NO\n"
         "initialdir            = " +
         workingDir +
         "\n"
         "notification          = NEVER\n"
         "queue\n";
}

class CondorSubmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = dir_.file("condor.log");
    ::setenv("CONDOR_STANDIN_LOG", log_.c_str(), 1);
    ::unsetenv("CONDOR_STANDIN_EXIT");
    fs::create_directories(dir_.file("base"));
    fs::create_directories(dir_.file("work"));
    writeFile(dir_.file("processAb"), "");
    writeFile(dir_.file("joinAb"), "");
    ab_ = dir_.file("QEV.2010-05-03T01:02:03.000_tpl.ab");
    writeFile(ab_, "RECIPE x\n");
  }
  void TearDown() override {
    ::unsetenv("CONDOR_STANDIN_LOG");
    ::unsetenv("CONDOR_STANDIN_EXIT");
  }

  // Fills in either the process or the join command and leaves the other empty. ab_ is read at the
  // time of the call, so a test can point it at another block first.
  int submit(int numExt, bool join, const std::string& user = "pipeline") {
    return CondorSubmit::submitAbToCondor(
        ab_, numExt, user, dir_.file("base"), join ? "" : dir_.file("processAb"),
        join ? dir_.file("joinAb") : "", SUBMIT, SUBMIT_DAG, work());
  }
  std::string work() const { return dir_.file("work"); }
  // Empty when the stand-in was never run.
  std::string condorLog() const { return fs::exists(log_) ? readFile(log_) : std::string(); }
  // Counts the runs of condor_submit with exactly one argument; condor_submit_dag and other
  // argument counts do not match the marker.
  int calls() const {
    const std::string log = condorLog();
    int count = 0;
    for (std::string::size_type at = 0;
         (at = log.find("=== condor_submit argc=1\n", at)) != std::string::npos; ++at) {
      ++count;
    }
    return count;
  }

  TempDir dir_;
  std::string log_;
  std::string ab_;
};

struct LayoutCase {
  int numExt;
  bool join;
  std::vector<std::string> suffixes;  // submit file = jobBase + suffix + ".cmd"
};

// Checks file names, contents and submission together for each layout. No or one extension gives a
// single job without suffix, several give one job each, and a join gives a single job whatever the
// number of extensions.
TEST_F(CondorSubmitTest, WritesAndSubmitsOneFilePerJob) {
  const std::string abId = "QEV.2010-05-03T01:02:03.000_tpl.ab";
  const std::string jobBase = work() + "/" + abId;
  std::vector<std::string> ten;
  // Numbers are padded to two digits: _01 to _09, then _10.
  for (int i = 1; i <= 10; ++i) ten.push_back((i < 10 ? "_0" : "_") + std::to_string(i));
  const LayoutCase cases[] = {
      {0, false, {""}}, {1, false, {""}}, {3, false, {"_01", "_02", "_03"}},
      {10, false, ten}, {3, true, {""}},
  };
  for (const LayoutCase& c : cases) {
    // An existing submit file is submitted as it is, and several cases use the same names, so the
    // files of the previous case must go first.
    fs::remove_all(work());
    fs::create_directories(work());
    // Without this, calls() would also count the runs of the earlier cases.
    fs::remove(log_);
    ASSERT_EQ(0, submit(c.numExt, c.join)) << "numExt " << c.numExt << (c.join ? " join" : "");
    EXPECT_EQ(static_cast<int>(c.suffixes.size()), calls());
    for (const std::string& suffix : c.suffixes) {
      const std::string file = jobBase + suffix + ".cmd";
      std::string executable = dir_.file("processAb");
      std::string arguments = "-a " + abId;
      // A single unsplit job appends to the full file name and gets ".cmd.log"; split and join
      // jobs replace this below with a name lacking ".cmd".
      std::string log = file + ".log";
      if (c.join) {
        executable = dir_.file("joinAb");
        // The eight characters dropped are "0_tpl.ab", after which ".ab" is added.
        arguments = "-a QEV.2010-05-03T01:02:03.00.ab -u pipeline";  // last 8 characters replaced
        log = jobBase + ".log";
      } else if (c.numExt >= 2) {
        // The extension number is the suffix without its underscore, "02" for "_02". User and
        // extension are passed only when there are at least two extensions.
        arguments += " -u pipeline -e " + suffix.substr(1);
        log = jobBase + suffix + ".log";
      }
      const std::string expected = submitFile(executable, arguments, log, file, work());
      EXPECT_EQ(expected, readFile(file)) << file;
      EXPECT_NE(std::string::npos,
                condorLog().find("arg[1]=" + file + "\n--- file " + file + "\n" + expected))
          << "the submit command got the file's path as its one argument";
    }
  }
}

TEST_F(CondorSubmitTest, ASubmitCommandThatFailsMakesTheBlockFail) {
  ::setenv("CONDOR_STANDIN_EXIT", "1", 1);
  testsupport::LogCapture log;
  EXPECT_EQ(-1, submit(3, false));
  // Three extensions make three jobs, so the first failure does not stop the rest.
  EXPECT_EQ(3, calls()) << "every job is still tried";
  EXPECT_NE(std::string::npos, log.text().find("failed with status 256"));

  CondorJob job(dir_.file("single.cmd"));
  job.setExecutable(dir_.file("processAb"));
  job.setSubmitCommand(SUBMIT);
  // A wait status holds the exit code in its second byte: exit 1 is 1 * 256 = 256. The block-level
  // call reduces this to -1.
  EXPECT_EQ(256, job.submit()) << "the job itself reports the wait status";

  ::unsetenv("CONDOR_STANDIN_EXIT");
  const std::string notExecutable = dir_.file("processAb");
  EXPECT_EQ(-1, CondorSubmit::submitAbToCondor(ab_, 0, "pipeline", dir_.file("base"),
                                               dir_.file("processAb"), "", notExecutable,
                                               SUBMIT_DAG, work()))
      << "a submit command that cannot be started";
}

// Blanks, quotes, a semicolon and $(id) would each be changed or split by a shell. One argument
// with the name intact shows that none interpreted it.
TEST_F(CondorSubmitTest, NamesWithBlanksQuotesAndSemicolonsReachTheCommandUnchanged) {
  ab_ = dir_.file("odd name; 'quoted' \"too\" $(id).ab");
  writeFile(ab_, "RECIPE x\n");
  ASSERT_EQ(0, submit(0, false));
  const std::string file = work() + "/odd name; 'quoted' \"too\" $(id).ab.cmd";
  EXPECT_NE(std::string::npos, condorLog().find("=== condor_submit argc=1\narg[1]=" + file + "\n"));
  EXPECT_NE(
      std::string::npos,
      readFile(file).find("arguments             = -a odd name; 'quoted' \"too\" $(id).ab\n"));
}

// A submit file is read line by line, so a line break within a value would start a new entry. Both
// newline and carriage return are tried in the user name, and a newline in the block's name.
TEST_F(CondorSubmitTest, ValuesThatWouldAddLinesToTheSubmitFileAreRefused) {
  testsupport::LogCapture log;
  EXPECT_EQ(-1, submit(0, false, "pipe\nline"));
  EXPECT_EQ(-1, submit(0, false, "pipe\rqueue"));
  ab_ = dir_.file("two\nlines.ab");
  writeFile(ab_, "x");
  EXPECT_EQ(-1, submit(0, false));
  EXPECT_EQ(0, calls());
  EXPECT_NE(std::string::npos, log.text().find("ERROR [ "));
  // The refusal comes before any file is written, so no partial submit file is left to be picked
  // up by a later run.
  EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(CondorSubmitTest, ChecksComeFirstAndFailWithTheirLines) {
  struct CheckCase {
    int numExt;
    std::string user;
    std::string base;
    std::string process;
    std::string join;
    // Null where only the return value is checked, as for a join command with a single extension.
    const char* line;
  };
  const CheckCase cases[] = {
      {0, "u", dir_.file("missing"), dir_.file("processAb"), "",
       "CondorSubmit - non-existent path "},
      {0, "u", dir_.file("base"), "", "", "CondorSubmit - non-existent path "},
      {-1, "u", dir_.file("base"), dir_.file("processAb"), "",
       "submitAbToCondor - invalid number of extensions"},
      {0, "", dir_.file("base"), dir_.file("processAb"), "",
       "submitAbToCondor - invalid user name"},
      {1, "u", dir_.file("base"), "", dir_.file("joinAb"), nullptr},
      {3, "u", dir_.file("base"), dir_.file("processAb"), dir_.file("joinAb"),
       "both a process and a join command"},
  };
  for (const CheckCase& c : cases) {
    // A fresh capture for each case keeps a line logged by an earlier one from satisfying the
    // check.
    testsupport::LogCapture log;
    EXPECT_EQ(-1, CondorSubmit::submitAbToCondor(ab_, c.numExt, c.user, c.base, c.process, c.join,
                                                 SUBMIT, SUBMIT_DAG, work()));
    if (c.line != nullptr) {
      EXPECT_NE(std::string::npos, log.text().find(c.line)) << c.line;
    }
  }
  // The name has five characters, fewer than the eight that a join name replaces.
  ab_ = dir_.file("short");
  writeFile(ab_, "x");
  EXPECT_EQ(-1, submit(3, true)) << "too short to name its join block";
  // Covers the whole test: none of the rejected calls reached the submit command.
  EXPECT_EQ(0, calls());
  EXPECT_EQ(0, CondorSubmit::checkPath(dir_.path()));
  // The explicit length keeps the zero byte inside the string; built from the literal alone it
  // would be just "a".
  EXPECT_EQ(-1, CondorSubmit::checkPath(std::string("a\0b", 3)));
}

// The leftover differs from anything the code would write, so its unchanged text in both the file
// and the log shows it was neither rewritten nor skipped.
TEST_F(CondorSubmitTest, ASubmitFileLeftFromAnEarlierRunIsSubmittedAsItIs) {
  const std::string file = work() + "/QEV.2010-05-03T01:02:03.000_tpl.ab.cmd";
  writeFile(file, "universe = vanilla\nexecutable = /bin/true\nqueue\n");
  ASSERT_EQ(0, submit(0, false));
  EXPECT_EQ("universe = vanilla\nexecutable = /bin/true\nqueue\n", readFile(file));
  EXPECT_NE(std::string::npos, condorLog().find("executable = /bin/true"));
}

// Jobs are added as c, b, a but listed as a, b, c, so the order comes from the ids and not from
// the calls.
TEST_F(CondorSubmitTest, DagFilesListJobsAndTheirParentsInIdOrder) {
  CondorJob a(work() + "/a");
  CondorJob b(work() + "/b");
  CondorJob c(work() + "/c");
  for (CondorJob* job : {&a, &b, &c}) job->setExecutable(dir_.file("processAb"));
  CondorDag dag(work() + "/flow.dag");
  dag.setSubmitCommand(SUBMIT_DAG);
  dag.addJob(c, {a});
  dag.addJob(b, {});
  dag.addJob(a, {});
  // c is added a second time with an overlapping parent list; the file must still hold one JOB
  // line for it and name a only once as parent.
  dag.addJob(c, {a, b});
  ASSERT_EQ(0, dag.submit());
  EXPECT_EQ("JOB a " + work() + "/a\nJOB b " + work() + "/b\nJOB c " + work() +
                "/c\n\nPARENT a b CHILD c\n\n",
            readFile(work() + "/flow.dag"));
  // Submitting the DAG also writes the submit files of its jobs, which the JOB lines refer to.
  EXPECT_TRUE(fs::exists(work() + "/c"));
  EXPECT_NE(std::string::npos,
            condorLog().find("=== condor_submit_dag argc=1\narg[1]=" + work() + "/flow.dag\n"));

  testsupport::LogCapture log;
  CondorDag empty(work() + "/empty.dag");
  EXPECT_EQ(-1, empty.save());
  EXPECT_NE(std::string::npos, log.text().find("CondorDag::save() - empty DAG"));
}

// The id is the last component of the path, while the file name becomes absolute.
TEST(CondorJob, RelativeNamesAreMadeAbsoluteAgainstTheInitialDirectory) {
  CondorJob job("sub/job.cmd");
  EXPECT_EQ(CondorJob::initialDirectory() + "/sub/job.cmd", job.getFileName());
  EXPECT_EQ("job.cmd", job.getId());
  testsupport::LogCapture log;
  EXPECT_EQ(-1, job.save()) << "no executable";
  EXPECT_NE(std::string::npos, log.text().find("CondorJob::save() - executable is not defined"));
  // A job with an empty file name can be constructed; the error shows only when it is submitted.
  CondorJob invalid("");
  EXPECT_EQ(-1, invalid.submit());
}

}  // namespace
