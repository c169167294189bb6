// The frame request task against the stand-in database server and real directories.
#include "FrameRequestTask.h"

#include <gtest/gtest.h>

#include "TarvexDbFixture.h"

using namespace testsupport;

namespace {

// Supplies hand-built blocks, so the frame request task can be driven without a receiver or parser
// in front of it.
class FrameRequestTaskTest : public TarvexDbFixture {
 protected:
  // Returns a new block that the caller must own or hand to a task. Names are joined to the
  // fixture's root, so they must be relative: with an absolute right-hand side, the path operator
  // would drop the root.
  AssociationBlock* parsedBlock(const std::string& name, const std::vector<std::string>& raws,
                                const std::vector<std::string>& calibs = {}) {
    AssociationBlock* ab = new AssociationBlock(dirs.processing / name);
    for (const std::string& raw : raws) ab->rawFiles.push_back(ABFile(root / raw, "SCI", true));
    for (const std::string& calib : calibs)
      ab->mcalibFiles.push_back(ABFile(root / calib, "BIAS", true));
    // The state is set by hand because no parser has seen the block; this is the state in which
    // the task expects to receive it.
    ab->abState = AB_PARSED;
    return ab;
  }
  void touch(const std::string& relative) {
    fs::create_directories((root / relative).parent_path());
    writeFile((root / relative).string(), "x");
  }
};

// Covers both ways a raw frame counts as present, under its exact name or with .Z or .fz appended,
// and both kinds of missing file: raw frames become rows in the request queue, while calibration
// files are left to another block.
TEST_F(FrameRequestTaskTest, FramesOnDiskAreTakenAndMissingRawFramesRequested) {
  touch("d/a.fits");
  touch("d/b.fits.Z");
  touch("d/c.fits.fz");
  touch("c/m1.fits");
  touch("c/m2.fits.fz");
  std::unique_ptr<AssociationBlock> ab(parsedBlock(
      "x.ab", {"d/a.fits", "d/b.fits", "d/c.fits", "d/XYZ.2008-01-01T00:00:00.000.fits", "d/raw"},
      {"c/m1.fits", "c/m2.fits"}));
  FrameRequestTask task(*config);
  // The list borrows the pointer and ab keeps ownership, so the block can still be inspected after
  // process returns.
  BasicTask::MessageList list{ab.get()};
  LogCapture log;
  ASSERT_EQ(0, task.process(list));
  ASSERT_EQ(1u, list.size()) << "the block is forwarded";

  // Same order as the raw files above: a.fits is there as named, b.fits as b.fits.Z, c.fits as
  // c.fits.fz, and the last two have no file in any form.
  const ABFileState raw[] = {FILE_AVAILABLE, FILE_AVAILABLE, FILE_AVAILABLE, FILE_REQUESTED,
                             FILE_REQUESTED};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(raw[i], ab->rawFiles[i].fileState) << ab->rawFiles[i].filePath;
  EXPECT_EQ(FILE_AVAILABLE, ab->mcalibFiles[0].fileState);
  EXPECT_EQ(FILE_DEPENDS_AB, ab->mcalibFiles[1].fileState)
      << "compressed forms count only for raw frames";
  EXPECT_EQ(AB_FRAMES_PENDING, ab->abState);
  // The file id is the file name without its directory and without a trailing .fits. Inner dots
  // stay, so XYZ.2008-01-01T00:00:00.000.fits keeps its fraction .000, and a name without the
  // extension, such as raw, is used whole.
  EXPECT_EQ((std::vector<std::string>{"XYZ.2008-01-01T00:00:00.000\tTarvex\t0", "raw\tTarvex\t0"}),
            queueRows());
  // The insert must leave these optional columns null; the count comes back as text in the first
  // row.
  EXPECT_EQ(
      "0",
      db().query(std::string("select count(*) from ") + QUEUE +
                 " where file_version is not null or disk_id is not null or priority is not null"
                 " or message is not null")[0]);
  EXPECT_TRUE(log.contains("INFO  [ "));
  EXPECT_TRUE(log.contains("FrameRequestTask::process() - frame(s) pending for AB [x.ab]."));
  EXPECT_TRUE(log.contains("FrameRequestTask::process() - raw file [" + (root / "d/raw").string() +
                           "] requested from the Archive for AB [x.ab]."));
  EXPECT_TRUE(log.contains(
      "FrameRequestTask::process() - AB [x.ab] needs another AB to generate calib file [" +
      (root / "c/m2.fits").string() + "]."));
  EXPECT_FALSE(log.contains(db().password()));

  // A block without any files has nothing to wait for, so it must end up available rather than
  // pending.
  std::unique_ptr<AssociationBlock> empty(parsedBlock("empty.ab", {}));
  std::unique_ptr<AssociationBlock> present(parsedBlock("present.ab", {"d/a.fits"}, {"c/m1.fits"}));
  list = {empty.get(), present.get()};
  ASSERT_EQ(0, task.process(list));
  EXPECT_EQ(2u, list.size());
  EXPECT_EQ(AB_FRAMES_AVAILABLE, empty->abState);
  EXPECT_EQ(AB_FRAMES_AVAILABLE, present->abState);
  EXPECT_TRUE(
      log.contains("FrameRequestTask::process() - all frames available for AB [present.ab]."));
  // Still the two rows of the first block: neither of these blocks added a request.
  EXPECT_EQ(2u, queueRows().size());
}

// Stripping .fits from d/.fits leaves an empty id, so that frame cannot be requested. The block
// must fail before its first frame, which does have a usable id, is asked for; otherwise a frame
// would be fetched for a block that can never run.
TEST_F(FrameRequestTaskTest, AMissingFrameWithoutFileIdFailsTheBlockWithoutAsking) {
  touch("d/.present");
  // The server and its journal serve the whole suite, so earlier tests may have left inserts
  // there; the count is compared with this baseline instead of zero.
  const int inserts = batchesWith("INSERT INTO");
  std::unique_ptr<AssociationBlock> bad(parsedBlock("bad.ab", {"d/first.fits", "d/.fits"}));
  std::unique_ptr<AssociationBlock> fine(parsedBlock("fine.ab", {"d/.present"}));
  FrameRequestTask task(*config);
  // The failing block comes first, to show that it does not keep the next one from being handled
  // in the same call.
  BasicTask::MessageList list{bad.get(), fine.get()};
  LogCapture log;
  ASSERT_EQ(0, task.process(list));
  EXPECT_EQ(2u, list.size()) << "the failed block goes on to the failure task";
  EXPECT_EQ(AB_FAILED, bad->abState);
  EXPECT_EQ(AB_FRAMES_AVAILABLE, fine->abState) << "a frame on disk needs no file id";
  EXPECT_EQ(inserts, batchesWith("INSERT INTO")) << "not even the block's other frame is asked for";
  EXPECT_TRUE(queueRows().empty());
  EXPECT_TRUE(log.contains("ERROR [ "));
  EXPECT_TRUE(log.contains("raw file [" + (root / "d/.fits").string() +
                           "] of AB [bad.ab] is missing and its name gives "
                           "no file id"));
}

TEST_F(FrameRequestTaskTest, ADatabaseFailurePostponesTheBlockAndTheRetryAsksOnlyForTheRest) {
  // Shortens the pause after a database problem to one second, which the elapsed time below is
  // checked against.
  configureDb({{"DBProblemPausePeriod", "1"}});
  FrameRequestTask task(*config);
  CollectorTask sink;
  task.next(&sink);
  // The sink is opened first, so it is running before the task can forward anything to it.
  ASSERT_EQ(0, sink.open());
  ASSERT_EQ(0, task.open());

  // Fails one batch that mentions 'f2'. By then f1 has been requested, so the retry meets a block
  // that is partly done.
  db().failNext("'f2'", 1205, 13);
  LogCapture log;
  // Ownership passes on with put. The sink keeps the block until its own destructor, which is why
  // ab can still be read at the end of the test.
  AssociationBlock* ab = parsedBlock("retry.ab", {"d/f1.fits", "d/f2.fits", "d/f3.fits"});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(1, task.put(ab));
  ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
      << "the pause came first";
  EXPECT_EQ(0, task.close(1));
  EXPECT_EQ(0, sink.close(1));

  EXPECT_TRUE(log.contains("WARN  [ "));
  EXPECT_TRUE(log.contains("FrameRequestTask::process() - could not request raw file [" +
                           (root / "d/f2.fits").string() +
                           "] from the Archive for AB [retry.ab]."));
  EXPECT_TRUE(log.contains(
      "FrameRequestTask::process() - processing of AB [retry.ab] postponed due to database "
      "problems."));
  // The second pass must recognise f1 as requested; asking again would add a duplicate row.
  EXPECT_EQ(1, log.count("raw file [" + (root / "d/f1.fits").string() +
                         "] already requested from the Archive for AB [retry.ab]."));
  EXPECT_EQ((std::vector<std::string>{"f1\tTarvex\t0", "f2\tTarvex\t0", "f3\tTarvex\t0"}),
            queueRows())
      << "each frame asked for once";
  // This is the state the sink recorded on arrival, so the block was already pending when it was
  // forwarded.
  EXPECT_EQ(AB_FRAMES_PENDING, sink.states()[0]);
  for (const ABFile& raw : ab->rawFiles) EXPECT_EQ(FILE_REQUESTED, raw.fileState);
  EXPECT_EQ(0, failures.count());
}

TEST_F(FrameRequestTaskTest, ARefusedLoginPostponesUntilTheDatabaseTakesItAgain) {
  // configureDb fills in its defaults with emplace, which leaves existing keys alone, so this
  // password wins over the server's real one.
  configureDb({{"DBPassword", "not-the-password"}});
  std::unique_ptr<AssociationBlock> ab(parsedBlock("away.ab", {"d/g.fits"}));
  {
    // process is called directly on a task that was not opened, so no worker takes the postponed
    // block out of the queue before the test looks at it.
    FrameRequestTask task(*config);
    BasicTask::MessageList list{ab.get()};
    LogCapture log;
    ASSERT_EQ(0, task.process(list));
    EXPECT_TRUE(list.empty()) << "postponed: back in the task's own queue, not forwarded";
    EXPECT_EQ(1u, task.msg_queue()->message_count());
    // The state must stay as it was, or the later attempt would not start from a parsed block.
    EXPECT_EQ(AB_PARSED, ab->abState);
    EXPECT_TRUE(log.contains(
        "ReplicationAgentService::insertReplicationRequest.                Could not acquire "
        "connection"));
    // Taken out before the task goes away: an ACE queue releases the messages left in it, and ab
    // owns this one too.
    ACE_Message_Block* requeued = nullptr;
    ASSERT_EQ(0, task.msg_queue()->dequeue_head(requeued));
    EXPECT_EQ(ab.get(), requeued);
  }
  configureDb();
  // A new task built on the working configuration takes the same block, showing that the refused
  // attempt left nothing behind that blocks a later one.
  FrameRequestTask task(*config);
  BasicTask::MessageList list{ab.get()};
  ASSERT_EQ(0, task.process(list));
  EXPECT_EQ(AB_FRAMES_PENDING, ab->abState);
  EXPECT_EQ((std::vector<std::string>{"g\tTarvex\t0"}), queueRows());
}

}  // namespace
