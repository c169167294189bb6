/*
 * Checks how the parser task turns received blocks into parsed or failed ones and passes the rest
 * on. The outcome is read from each block's state: process() itself returns 0 and keeps unparsable
 * blocks in the list, so that they can travel on to the failure task. The threaded case runs the
 * same work through open(), put() and close() with a collector behind the parser.
 */
#include "ABParserTask.h"

#include <gtest/gtest.h>

#include "TaskFixture.h"

using namespace testsupport;

namespace {

class ABParserTaskTest : public TaskFixture {};

TEST_F(ABParserTaskTest, ParsesReceivedBlocksAndFailsUnreadableOnes) {
  writeFile((dirs.processing / "good.ab").string(), "RECIPE rec\nRAWFILE /d/a.fits SCI\n");
  writeFile((dirs.processing / "empty.ab").string(), "");
  writeFile((dirs.processing / "evil.ab").string(), "RAWFILE /d/a\x1b.fits SCI\n");
  ABParserTask parser(*config);
  BasicTask::MessageList list;
  AssociationBlock good(dirs.processing / "good.ab"), empty(dirs.processing / "empty.ab"),
      gone(dirs.processing / "gone.ab"), evil(dirs.processing / "evil.ab");
  for (AssociationBlock* ab : {&good, &empty, &gone, &evil}) {
    ab->abState = AB_RECEIVED;
    list.push_back(ab);
  }

  LogCapture log;
  EXPECT_EQ(0, parser.process(list));
  EXPECT_EQ(4u, list.size());  // all are forwarded
  EXPECT_EQ(AB_PARSED, good.abState);
  EXPECT_EQ("rec", good.getRecipe());
  ASSERT_EQ(1u, good.getRawFiles().size());
  // An empty file is a valid block without any fields; only unreadable files and control
  // characters in file paths fail here.
  EXPECT_EQ(AB_PARSED, empty.abState);
  EXPECT_TRUE(empty.recipe.empty() && empty.rawFiles.empty() && empty.mcalibFiles.empty());
  EXPECT_EQ(AB_FAILED, gone.abState);
  EXPECT_EQ(AB_FAILED, evil.abState);
  EXPECT_TRUE(log.contains("ABParserTask::process() - parsed AB [good.ab]."));
  EXPECT_TRUE(log.contains("ABParserTask::process() - could not parse AB [gone.ab]."));
  EXPECT_TRUE(log.contains("ABParserTask::process() - could not parse AB [evil.ab]."));
  list.clear();
}

TEST_F(ABParserTaskTest, TakesOnlyReceivedBlocks) {
  ABParserTask parser(*config);
  LogCapture log;
  expectTakesOnly(parser, AB_RECEIVED);
  EXPECT_EQ(1, log.count("ABParserTask::canProcessMessage() - can process message."));
  // The numbers follow from the messages expectTakesOnly() offers, so a change to that helper may
  // have to be carried over here.
  EXPECT_EQ(8, log.count("ABParserTask::canProcessMessage() - cannot process message."));
}

TEST_F(ABParserTaskTest, SeveralThreadsParseEveryBlock) {
  configure({{"NumABParserTaskThreads", "3"}});
  const int blocks = 24;
  for (int i = 0; i < blocks; ++i)
    writeFile((dirs.processing / ("b" + std::to_string(i) + ".ab")).string(), "RECIPE r\n");
  CollectorTask sink;
  ABParserTask parser(*config);
  parser.next(&sink);
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, parser.open());
  EXPECT_EQ(3u, parser.thr_count());
  AssociationBlock* failed = new AssociationBlock(dirs.processing / "x.ab");
  failed->abState = AB_FAILED;  // passes through unparsed
  parser.put(failed);
  for (int i = 0; i < blocks; ++i) {
    AssociationBlock* ab =
        new AssociationBlock(dirs.processing / ("b" + std::to_string(i) + ".ab"));
    ab->abState = AB_RECEIVED;
    parser.put(ab);
  }
  // The parser closes first, so that its threads have passed on their last blocks while the sink
  // still takes them.
  EXPECT_EQ(0, parser.close(1));
  EXPECT_EQ(0, sink.close(1));
  // 24 blocks to parse and the failed one make 25 at the sink. Only counts are compared, since
  // three threads may overtake one another.
  ASSERT_EQ(static_cast<size_t>(blocks + 1), sink.count());
  int parsed = 0;
  for (const ABState state : sink.states()) parsed += (state == AB_PARSED);
  EXPECT_EQ(blocks, parsed);
  EXPECT_EQ(0, failures.count());
}

using ABParserTaskDeathTest = ABParserTaskTest;

// GoogleTest runs suites whose names end in DeathTest first, before other tests have started
// threads that a forked process could not rely on.
TEST_F(ABParserTaskDeathTest, OtherMessageClassAborts) {
  ABParserTask parser(*config);
  ACE_Message_Block plain;
  BasicTask::MessageList list{&plain};
  EXPECT_DEATH(parser.process(list),
               "ABParserTask::process\\(\\) - message is not an AssociationBlock object\\.");
}

}  // namespace
