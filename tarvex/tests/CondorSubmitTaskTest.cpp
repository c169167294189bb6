// The Condor submit task with the Condor stand-in, which runs the stand-in processing
// and join commands of every job it is given.
#include "CondorSubmitTask.h"

#include <ace/OS_NS_sys_time.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "TaskFixture.h"

using namespace testsupport;

namespace {

// A std::string, so that + "/process_ab" and the like join up in configureCondor(); two plain
// literals cannot be added.
const std::string STANDIN = CONDOR_STANDIN_DIR;

class CondorSubmitTaskTest : public TaskFixture {
 protected:
  void SetUp() override {
    // Working directories are made below this one. One of the failure cases moves it away to make
    // that step fail.
    fs::create_directories(base());
    ::setenv("CONDOR_STANDIN_LOG", (root / "condor.log").string().c_str(), 1);
    ::unsetenv("CONDOR_STANDIN_EXIT");
    configureCondor();
  }
  // The environment belongs to the whole test process, so values left here would reach later
  // tests.
  void TearDown() override {
    ::unsetenv("CONDOR_STANDIN_LOG");
    ::unsetenv("CONDOR_STANDIN_EXIT");
  }
  void configureCondor(std::map<std::string, std::string> overrides = {}) {
    // emplace() leaves an existing key alone, so a caller's value wins: with NumFITSExtensions
    // given as 2, the 3 below is not used.
    overrides.emplace("CondorBaseDir", base().string());
    overrides.emplace("ProcessABCmd", STANDIN + "/process_ab");
    overrides.emplace("JoinABCmd", STANDIN + "/join_ab");
    overrides.emplace("CondorSubmitCmd", STANDIN + "/condor_submit");
    overrides.emplace("CondorSubmitDAGCmd", STANDIN + "/condor_submit_dag");
    overrides.emplace("NumFITSExtensions", "3");
    configure(overrides);
  }
  fs::path base() const { return root / "condor"; }

  AssociationBlock* readyBlock(const std::string& name, const std::string& recipe = "r") {
    // The block needs a real file as well as the object, because a successful submission moves
    // that file to the scheduled directory.
    writeFile((dirs.processing / name).string(), "RECIPE " + recipe + "\n");
    AssociationBlock* ab = new AssociationBlock(dirs.processing / name);
    ab->recipe = recipe;
    ab->abState = AB_FRAMES_AVAILABLE;
    owned.emplace_back(ab);
    return ab;
  }
  // Submits the blocks in one call; every block stays in the list.
  void submit(CondorSubmitTask& task, const std::vector<AssociationBlock*>& blocks) {
    BasicTask::MessageList list(blocks.begin(), blocks.end());
    // The result speaks for the call and not for its blocks: a refused block also gives 0 and
    // shows only in its abState.
    ASSERT_EQ(0, task.process(list));
    EXPECT_EQ(blocks.size(), list.size());
  }
  // The one working directory made for a block of this name.
  fs::path workingDir(const std::string& name) {
    for (const std::string& entry : entryNames(base().string())) {
      // Comparing one character more than the name takes in the hyphen, so X.ab finds X.ab-17 but
      // not X.ab.old-17. Without a match the path comes back empty.
      if (entry.compare(0, name.size() + 1, name + "-") == 0) return base() / entry;
    }
    return fs::path();
  }
  std::string condorLog() { return readFile((root / "condor.log").string()); }

  // ACE message blocks are reference counted and are given up with release(), not with delete.
  struct Deleter {
    void operator()(AssociationBlock* ab) const { ab->release(); }
  };
  std::vector<std::unique_ptr<AssociationBlock, Deleter>> owned;
};

TEST_F(CondorSubmitTaskTest, ABlockIsSubmittedFiledAndFollowedByItsJoinBlock) {
  CondorSubmitTask task(*config);
  ASSERT_EQ(0, task.open());
  AssociationBlock* ab = readyBlock("X.ab");
  // Taken in whole seconds on both sides of the call, so a stamp equal to either limit is in
  // order.
  const long before = ACE_OS::gettimeofday().sec();
  LogCapture log;
  submit(task, {ab});
  const long after = ACE_OS::gettimeofday().sec();
  EXPECT_EQ(0, task.close(1));

  EXPECT_EQ(AB_SCHEDULED, ab->abState);
  EXPECT_EQ(dirs.scheduled / "X.ab", ab->abFilePath);
  EXPECT_TRUE(log.contains("CondorSubmitTask::process() - submitted AB [X.ab] to Condor."));
  const fs::path work = workingDir("X.ab");
  ASSERT_FALSE(work.empty());
  // Skips the five characters of "X.ab-", so that X.ab-1200 would give 1200.
  const long stamp = std::stol(work.filename().string().substr(5));
  EXPECT_LE(before, stamp);
  EXPECT_GE(after, stamp);

  EXPECT_EQ((std::vector<std::string>{"X_join.ab"}), entryNames(dirs.submission.string()))
      << "no temporary left behind";
  const std::string w = work.string();
  // Three extensions give the recipe line and three MCALIB lines, numbered from 01 and holding the
  // full path in this block's working directory.
  EXPECT_EQ("RECIPE join\nMCALIB VIRTUAL " + w + "/X.ab.01.done 0\nMCALIB VIRTUAL " + w +
                "/X.ab.02.done 0\nMCALIB VIRTUAL " + w + "/X.ab.03.done 0\n",
            readFile((dirs.submission / "X_join.ab").string()));
  // The stand-in pool ran the three jobs, which left exactly the markers the join waits for.
  for (const char* ext : {"01", "02", "03"}) {
    // The jobs run apart from process(), so their markers may appear only after it has returned.
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / ("X.ab." + std::string(ext) + ".done")); }))
        << ext;
    EXPECT_NE(std::string::npos,
              condorLog().find("process_ab -a X.ab -u pipe -e " + std::string(ext) + " in " + w));
  }
}

TEST_F(CondorSubmitTaskTest, ABlockFiledUnderANewNameKeepsTheMarkersItsJobsWrite) {
  // Takes the name in the scheduled directory, which forces the task to file the block under
  // another one.
  writeFile((dirs.scheduled / "Y.ab").string(), "earlier");
  CondorSubmitTask task(*config);
  ASSERT_EQ(0, task.open());
  AssociationBlock* ab = readyBlock("Y.ab");
  submit(task, {ab});
  EXPECT_EQ(AB_SCHEDULED, ab->abState);
  EXPECT_NE("Y.ab", ab->abFilePath.filename().string());
  EXPECT_EQ(dirs.scheduled, ab->abFilePath.parent_path());
  EXPECT_EQ("earlier", readFile((dirs.scheduled / "Y.ab").string()));
  const fs::path work = workingDir("Y.ab");
  // The join block and its markers follow the submitted name, Y.ab, not the name the block was
  // filed under. The jobs were handed over as Y.ab and write their markers under it, so a join
  // built from the new name would wait for files that never come.
  EXPECT_EQ((std::vector<std::string>{"Y_join.ab"}), entryNames(dirs.submission.string()));
  EXPECT_NE(
      std::string::npos,
      readFile((dirs.submission / "Y_join.ab").string()).find(work.string() + "/Y.ab.02.done 0\n"));
  EXPECT_TRUE(waitFor([&] { return fs::exists(work / "Y.ab.03.done"); }));
  EXPECT_EQ(0, task.close(1));
}

TEST_F(CondorSubmitTaskTest, AJoinBlockIsSubmittedWithTheJoinCommandAndHasNoJoinOfItsOwn) {
  // Two is the lowest number of extensions with which a join is accepted; the second half of the
  // test tries one.
  configureCondor({{"NumFITSExtensions", "2"}});
  CondorSubmitTask task(*config);
  ASSERT_EQ(0, task.open());
  AssociationBlock* join = readyBlock("Z_join.ab", "join");
  submit(task, {join});
  EXPECT_EQ(AB_SCHEDULED, join->abState);
  EXPECT_EQ(dirs.scheduled / "Z_join.ab", join->abFilePath);
  // A join that produced a further join block would keep the chain going without end.
  EXPECT_TRUE(entryNames(dirs.submission.string()).empty());
  const fs::path work = workingDir("Z_join.ab");
  EXPECT_TRUE(waitFor([&] { return fs::exists(work / "Z.ab.joined"); }))
      << "join_ab -a Z.ab ran there";

  configureCondor({{"NumFITSExtensions", "1"}});
  CondorSubmitTask single(*config);
  ASSERT_EQ(0, single.open());
  AssociationBlock* refused = readyBlock("W_join.ab", "join");
  submit(single, {refused});
  EXPECT_EQ(AB_FAILED, refused->abState) << "a join needs two extensions at least";
  EXPECT_EQ(0, task.close(1));
  EXPECT_EQ(0, single.close(1));
}

TEST_F(CondorSubmitTaskTest, AFailingStepFailsItsBlockAndTheNextBlockIsStillSubmitted) {
  // breakIt runs just before the bad block is processed and repair just after, so the next block
  // meets working conditions. The line is the log text that tells which step failed.
  struct FailureCase {
    const char* what;
    std::string name;
    std::function<void()> breakIt;
    std::function<void()> repair;
    bool submitted;  // the stand-in was called
    const char* line;
  };
  // The name checks and the missing working directory stop a block before the command runs. In the
  // last two cases the command has already been called when the block becomes AB_FAILED.
  const FailureCase cases[] = {
      {"the submit command fails", "fail.ab", [] { ::setenv("CONDOR_STANDIN_EXIT", "1", 1); },
       [] { ::unsetenv("CONDOR_STANDIN_EXIT"); }, true,
       "CondorSubmitTask::process() - could not submit AB [fail.ab] to Condor."},
      {"a blank in the name", "two words.ab", [] {}, [] {}, false,
       "CondorSubmitTask::process() - AB name [two words.ab] holds a blank"},
      {"a double quote in the name", "q\"uote.ab", [] {}, [] {}, false,
       "AB name [q\"uote.ab] holds a blank"},
      {"no working directory", "nowork.ab", [&] { fs::rename(base(), root / "away"); },
       [&] { fs::rename(root / "away", base()); }, false,
       "submitAbToCondor - could not create directory "},
      {"the scheduled directory is gone", "unfiled.ab",
       [&] { fs::rename(dirs.scheduled, root / "sched-away"); },
       [&] { fs::rename(root / "sched-away", dirs.scheduled); }, true,
       "CondorSubmitTask::process() - could not move AB [unfiled.ab] to scheduled directory ["},
      {"the join block cannot be written", "nojoin.ab",
       [&] { fs::rename(dirs.submission, root / "sub-away"); },
       [&] { fs::rename(root / "sub-away", dirs.submission); }, true,
       "CondorSubmitTask::process() - could not open join block file ["},
  };
  CondorSubmitTask task(*config);
  ASSERT_EQ(0, task.open());
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "condor.log");
    AssociationBlock* bad = readyBlock(c.name);
    // The pointer difference gives the case's index, so the names run from after-0.ab to
    // after-5.ab. It needs c to be a reference into the array; a copy would have an unrelated
    // address.
    AssociationBlock* good = readyBlock("after-" + std::to_string(&c - cases) + ".ab");
    LogCapture log;
    c.breakIt();
    BasicTask::MessageList list{bad};
    ASSERT_EQ(0, task.process(list));
    // Undone before the good block goes in, so what follows shows the same task carrying on, and
    // before the checks that look into the moved directories.
    c.repair();
    submit(task, {good});

    EXPECT_EQ(AB_FAILED, bad->abState);
    EXPECT_TRUE(log.contains("ERROR [ "));
    EXPECT_TRUE(log.contains(c.line)) << log.text();
    // The good block has been submitted by now, so the log removed above exists again even where
    // the bad block never reached the command.
    EXPECT_EQ(c.submitted, condorLog().find("-a " + c.name) != std::string::npos);
    EXPECT_EQ(AB_SCHEDULED, good->abState);
    EXPECT_FALSE(fs::exists(dirs.submission / CondorSubmitTask::joinBlockName(c.name)))
        << "no join block";
    // Clears the good block's join block away before the next case. The filed name can be used
    // here because it equals the submitted one.
    fs::remove(dirs.submission /
               CondorSubmitTask::joinBlockName(good->abFilePath.filename().string()));
  }
  EXPECT_EQ(0, task.close(1));
  // A failed block is reported through its state and the log; it does not count as a failed
  // thread.
  EXPECT_EQ(0, failures.count());
}

TEST(CondorJoinBlock, NameAndTextFollowTheSubmittedName) {
  EXPECT_EQ("X_join.ab", CondorSubmitTask::joinBlockName("X.ab"));
  // The last three characters are cut whatever they are: X.ab.123 becomes "X.ab." and then gets
  // _join.ab. A name shorter than three, like ab below, leaves nothing in front.
  EXPECT_EQ("X.ab._join.ab", CondorSubmitTask::joinBlockName("X.ab.123"));
  EXPECT_EQ("_join.ab", CondorSubmitTask::joinBlockName("ab"));
  // With no extensions only the recipe line remains.
  EXPECT_EQ("RECIPE join\n", CondorSubmitTask::joinBlockText("/cb/X.ab-7", "X.ab", 0));
  // Numbers are padded to two digits but not cut to them, so 100 extensions run through 09 and 10
  // to 100.
  const std::string text = CondorSubmitTask::joinBlockText("/cb/X.ab-7", "X.ab", 100);
  EXPECT_NE(
      std::string::npos,
      text.find(
          "MCALIB VIRTUAL /cb/X.ab-7/X.ab.09.done 0\nMCALIB VIRTUAL /cb/X.ab-7/X.ab.10.done 0\n"));
  EXPECT_NE(std::string::npos, text.find("/X.ab.100.done 0\n"));
}

}  // namespace
