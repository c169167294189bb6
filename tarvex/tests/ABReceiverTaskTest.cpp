/*
 * Checks the source of the stream: the receiver polls the submission directory, moves block files
 * to the processing directory and sends a block on for each. A file that matches the extension but
 * cannot be taken still yields a block, in state AB_FAILED and with its path in the submission
 * directory, while other entries are ignored. The tests fill the directory before open(), wait
 * until the collector has the expected number of blocks, then close receiver and sink in that
 * order.
 */
#include "ABReceiverTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "TaskFixture.h"

using namespace testsupport;

namespace {

class ABReceiverTaskTest : public TaskFixture {};

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(ABReceiverTaskTest, ScanTakesOnlyABFiles) {
  writeFile((dirs.submission / "a.ab").string(), "RECIPE r\n");
  // The last dot is the first character, so the whole name counts as the extension and the file is
  // taken.
  writeFile((dirs.submission / ".ab").string(), "");
  // The extension is compared with case, so this one is ignored.
  writeFile((dirs.submission / "b.AB").string(), "");
  writeFile((dirs.submission / "notes.txt").string(), "");
  // The name matches, but a directory is no block and has to stay where it is.
  fs::create_directory(dirs.submission / "subdir.ab");
  // The name is present in both directories. The move has to fail rather than replace the older
  // block in processing.
  writeFile((dirs.submission / "clash.ab").string(), "new");
  writeFile((dirs.processing / "clash.ab").string(), "old");
  writeFile((dirs.submission / "bad\x01name.ab").string(), "");

  LogCapture log;
  CollectorTask sink;
  ABReceiverTask receiver(*config);
  receiver.next(&sink);
  ASSERT_EQ(0, sink.open());
  // Taken before open(), so the measured time covers the full interval; the limit of 900 ms leaves
  // some room below the 1 s.
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_EQ(0, receiver.open());
  EXPECT_EQ(1u, receiver.thr_count());

  ASSERT_TRUE(waitFor([&] { return sink.count() >= 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(900))
      << "the first scan comes one polling interval (1 s) after the start";
  // Four of the seven entries become blocks: a.ab, .ab, clash.ab and the name with the control
  // character.
  ASSERT_TRUE(waitFor([&] { return sink.count() >= 4; }));
  EXPECT_EQ(0, receiver.close(1));
  EXPECT_EQ(0, sink.close(1));

  const std::vector<std::string> names = sink.names();
  const std::vector<ABState> states = sink.states();
  const std::vector<std::string> paths = sink.paths();
  // The two failed files stay in the submission directory, as no failure task follows here. A
  // second scan would send them again and make six.
  ASSERT_EQ(4u, names.size()) << "one scan only";
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "a.ab" || names[i] == ".ab") {
      EXPECT_EQ(AB_RECEIVED, states[i]) << names[i];
      EXPECT_EQ((dirs.processing / names[i]).string(), paths[i]);
    } else {
      EXPECT_EQ(AB_FAILED, states[i]) << names[i];
      // A failed block keeps the path where its file really is, so that the failure task can move
      // it from there.
      EXPECT_EQ((dirs.submission / names[i]).string(), paths[i]);
    }
  }
  EXPECT_TRUE(has(names, "clash.ab"));
  EXPECT_TRUE(has(names, "bad\x01name.ab"));
  EXPECT_EQ((std::vector<std::string>{".ab", "a.ab", "clash.ab"}),
            entryNames(dirs.processing.string()));
  EXPECT_EQ("old", readFile((dirs.processing / "clash.ab").string()));
  EXPECT_EQ(
      (std::vector<std::string>{"b.AB", "bad\x01name.ab", "clash.ab", "notes.txt", "subdir.ab"}),
      entryNames(dirs.submission.string()));

  EXPECT_TRUE(log.contains("ABReceiverTask::process() - ignoring non-AB file [" +
                           (dirs.submission / "notes.txt").string() + "]."));
  EXPECT_TRUE(log.contains("ABReceiverTask::process() - ignoring non-AB file [" +
                           (dirs.submission / "b.AB").string()));
  EXPECT_TRUE(log.contains("ABReceiverTask::process() - ignoring directory [subdir.ab]."));
  EXPECT_TRUE(log.contains("INFO  [ "));
  EXPECT_TRUE(log.contains("ABReceiverTask::process() - AB [a.ab] received."));
  EXPECT_TRUE(log.contains("ABReceiverTask::process() - AB [a.ab] moved to processing directory [" +
                           dirs.processing.string() + "]."));
  EXPECT_TRUE(log.contains(
      "ABReceiverTask::process() - could not move AB [clash.ab] to processing directory [" +
      dirs.processing.string() + "]."));
  EXPECT_TRUE(log.contains(
      "ABReceiverTask::process() - AB file name [bad\\x01name.ab] holds a control character; the "
      "AB is failed."));
  EXPECT_TRUE(log.contains("ABReceiverTask::process() - next submission directory poll at "));
  // The raw byte must not reach the log anywhere; the line checked above shows it as the four
  // characters \x01.
  EXPECT_FALSE(log.contains("bad\x01"));
  EXPECT_EQ(0, failures.count());
}

TEST_F(ABReceiverTaskTest, BlocksLeaveInListingOrder) {
  for (const char* name : {"x1.ab", "x2.ab", "x3.ab", "x4.ab"})
    writeFile((dirs.submission / name).string(), "");
  std::vector<std::string> listing;
  // Directory order is up to the file system, so the expected order is read from the directory
  // instead of assumed to be x1 to x4. It has to be read before the receiver starts and moves the
  // files away.
  for (fs::directory_iterator it(dirs.submission), end; it != end; ++it)
    listing.push_back(it->path().filename().string());

  CollectorTask sink;
  ABReceiverTask receiver(*config);
  receiver.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, receiver.open());
  ASSERT_TRUE(waitFor([&] { return sink.count() == 4; }));
  EXPECT_EQ(0, receiver.close(1));
  EXPECT_EQ(0, sink.close(1));
  EXPECT_EQ(listing, sink.names());
  for (const ABState state : sink.states()) EXPECT_EQ(AB_RECEIVED, state);
  EXPECT_TRUE(entryNames(dirs.submission.string()).empty());
}

TEST_F(ABReceiverTaskTest, OtherExtensionAndMissingDirectoryCheck) {
  configure({{"ABFileExtension", ".blk"}, {"SubmissionDirPollingInterval", "1"}});
  writeFile((dirs.submission / "a.ab").string(), "");
  writeFile((dirs.submission / "a.blk").string(), "");
  CollectorTask sink;
  ABReceiverTask receiver(*config);
  receiver.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, receiver.open());
  ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
  EXPECT_EQ(0, receiver.close(1));
  EXPECT_EQ(0, sink.close(1));
  // a.ab is passed over: the configured extension replaces .ab and is not added to it.
  EXPECT_EQ((std::vector<std::string>{"a.blk"}), sink.names());

  LogCapture log;
  configure({{"SubmissionDir", (root / "missing").string()}});
  ABReceiverTask noSubmission(*config);
  EXPECT_EQ(-1, noSubmission.open());
  EXPECT_TRUE(log.contains(
      "ABReceiverTask::open() - path error (check configuration parameter \"SubmissionDir\")."));
  // A refused open() must not leave a polling thread behind.
  EXPECT_EQ(0u, noSubmission.thr_count());

  // The path exists but is a plain file, which has to be refused just like a missing directory.
  writeFile((root / "plain").string(), "");
  configure({{"ProcessingDir", (root / "plain").string()}});
  ABReceiverTask plainProcessing(*config);
  EXPECT_EQ(-1, plainProcessing.open());
  EXPECT_TRUE(log.contains(
      "ABReceiverTask::open() - path error (check configuration parameter \"ProcessingDir\")."));
}

TEST_F(ABReceiverTaskTest, NamesThatWouldAddJobArgumentsFailTheirBlocks) {
  writeFile((dirs.submission / "two words.ab").string(), "");
  writeFile((dirs.submission / "q\"uote.ab").string(), "");
  // Apostrophes are allowed; changesJobArguments() refuses control characters, blanks and double
  // quotes.
  writeFile((dirs.submission / "plain-'ok'.ab").string(), "");
  LogCapture log;
  CollectorTask sink;
  ABReceiverTask receiver(*config);
  receiver.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, receiver.open());
  ASSERT_TRUE(waitFor([&] { return sink.count() == 3; }));
  EXPECT_EQ(0, receiver.close(1));
  EXPECT_EQ(0, sink.close(1));
  // The blocks come in directory order, so the expected state is chosen by name and not by
  // position.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.names()[i] == "plain-'ok'.ab" ? AB_RECEIVED : AB_FAILED, sink.states()[i])
        << sink.names()[i];
  }
  EXPECT_TRUE(log.contains(
      "ABReceiverTask::process() - AB file name [two words.ab] holds a blank or a double quote, "
      "which would change the arguments of its Condor jobs; the AB is failed."));
  // The two refused files were never moved, so no later step can write their names into a job.
  EXPECT_EQ((std::vector<std::string>{"plain-'ok'.ab"}), entryNames(dirs.processing.string()));
}

// Blocks enter here from the disk. One that arrives as a message is not for the receiver, whatever
// its state, and goes on to the next task.
TEST_F(ABReceiverTaskTest, TakesNoMessages) {
  ABReceiverTask receiver(*config);
  AssociationBlock ab;
  EXPECT_FALSE(receiver.canProcessMessage(&ab));
}

using ABReceiverTaskDeathTest = ABReceiverTaskTest;

// process() fills the list itself from the directory scan, so an entry already in it is a
// programming error and ends the process. The parentheses are escaped because EXPECT_DEATH takes a
// regular expression.
TEST_F(ABReceiverTaskDeathTest, NonEmptyListAborts) {
  ABReceiverTask receiver(*config);
  BasicTask::MessageList list;
  AssociationBlock ab;
  list.push_back(&ab);
  EXPECT_DEATH(receiver.process(list),
               "ABReceiverTask::process\\(\\) - message list must be empty at start of method\\.");
}

}  // namespace
