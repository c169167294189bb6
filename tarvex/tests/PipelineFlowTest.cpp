// The first tasks of the stream wired by hand: receiver, parser, a stand-in for the
// tasks that follow (it keeps parsed blocks), the failure task and the end task.
#include <gtest/gtest.h>

#include "ABFailureTask.h"
#include "ABParserTask.h"
#include "ABReceiverTask.h"
#include "EndTask.h"
#include "TaskFixture.h"

using namespace testsupport;

namespace {

class PipelineFlowTest : public TaskFixture {};

// Sends good, malformed and name-clashing blocks through the stream in two rounds. The second
// round shows that the tasks still work after the failures of the first.
TEST_F(PipelineFlowTest, FailedBlocksAreFiledWhileLaterBlocksFlow) {
  configure({{"NumABParserTaskThreads", "2"}});
  ABReceiverTask receiver(*config);
  ABParserTask parser(*config);
  // Keeps parsed blocks and refuses the others, which then travel on to the failure task. The cast
  // is needed because the queues carry plain ACE message pointers.
  CollectorTask parsed([](const ACE_Message_Block* m) {
    const AssociationBlock* ab = dynamic_cast<const AssociationBlock*>(m);
    return ab != nullptr && ab->abState == AB_PARSED;
  });
  ABFailureTask failure(*config);
  EndTask end(*config);
  receiver.next(&parser);
  parser.next(&parsed);
  parsed.next(&failure);
  failure.next(&end);
  // Started from the tail upwards, so nothing reaches a task before it runs.
  ASSERT_EQ(0, end.open());
  ASSERT_EQ(0, failure.open());
  ASSERT_EQ(0, parsed.open());
  ASSERT_EQ(0, parser.open());
  ASSERT_EQ(0, receiver.open());

  writeFile((dirs.submission / "good1.ab").string(), "RECIPE r\nRAWFILE /d/a.fits SCI\n");
  // One path is broken by a newline and the other holds a control character. The hex escape ends
  // at the dot; a hex digit straight after it would become part of the escape.
  writeFile((dirs.submission / "evil.ab").string(),
            "RECIPE r\nRAWFILE /d/a\n.fits SCI\nMCALIB REAL /c/\x01.fits B\n");
  // A file of that name already in the processing directory makes the new clash.ab fail; the old
  // one must not be overwritten.
  writeFile((dirs.processing / "clash.ab").string(), "earlier");
  writeFile((dirs.submission / "clash.ab").string(), "RECIPE r\n");
  // Two failures are evil.ab and clash.ab, and the one parsed block is good1.ab. Waiting here also
  // fixes the order of the names checked below, since good2.ab is not submitted until good1.ab has
  // arrived.
  ASSERT_TRUE(waitFor(
      [&] { return entryNames(dirs.failure.string()).size() == 2 && parsed.count() == 1; }));

  writeFile((dirs.submission / "good2.ab").string(), "RECIPE r2\n");
  writeFile((dirs.submission / "evil2.ab").string(), "MCALIB VIRTUAL /c/x\x7f.done 0\n");
  ASSERT_TRUE(waitFor(
      [&] { return entryNames(dirs.failure.string()).size() == 3 && parsed.count() == 2; }));

  // Closed from the head down, so a task stops before the one it feeds.
  for (BasicTask* task : std::vector<BasicTask*>{&receiver, &parser, &parsed, &failure, &end}) {
    EXPECT_EQ(0, task->close(1));
  }
  EXPECT_EQ((std::vector<std::string>{"clash.ab", "evil.ab", "evil2.ab"}),
            entryNames(dirs.failure.string()));
  // The submitted text was filed as the failure, and the earlier file kept its content.
  EXPECT_EQ("RECIPE r\n", readFile((dirs.failure / "clash.ab").string()));
  EXPECT_EQ("earlier", readFile((dirs.processing / "clash.ab").string()));
  EXPECT_EQ((std::vector<std::string>{"good1.ab", "good2.ab"}), parsed.names());
  for (const std::string& path : parsed.paths())
    EXPECT_EQ(dirs.processing, fs::path(path).parent_path());
  EXPECT_TRUE(entryNames(dirs.submission.string()).empty());
  EXPECT_EQ(0, failures.count());
}

}  // namespace
