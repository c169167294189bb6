// The processing journal against the stand-in database server.
#include <chrono>
#include <gtest/gtest.h>
#include <string>

#include "ArcTestHome.h"
#include "DbServer.h"
#include "VEMCFixture.h"
#include "WaitFor.h"
#include "merrowMessages.h"

namespace {

// A function builds the options because db_ takes them in its member initializer, before any test
// code can run.
testsupport::DbServer::Options journalOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {OBSERVATIONS_SCHEMA};
  return o;
}

class VEMCLogdbTest : public vemstest::VEMCFixture {
 protected:
  // The login entry is written here because db_ is already constructed by now and can give its
  // user and password; the password is stored enciphered.
  void SetUp() override {
    VEMCFixture::SetUp();
    home_.writeDbrc("TESTSRV observations " + db_.user() + " " +
                    ArcTestHome::encipher(db_.password()) + " DPREP\n");
  }
  // The fixed order by file and task, with columns joined by tabs, lets a whole result be compared
  // with one vector of strings.
  std::vector<std::string> rows(const std::string& columns = "status") {
    return db_.query("select " + columns +
                     " from observations..vems_log order by file_id, task_name");
  }
  // A log that cannot be read counts as empty text and gives 0, so this can be polled before the
  // first line is written.
  int logCount(const std::string& part) const {
    const std::string text = log();
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // Counts batches, not hits: a batch that holds the text twice adds one.
  size_t journalCount(const std::string& part) const {
    size_t n = 0;
    for (const auto& e : db_.journal())
      if (e.kind == "batch" && e.text.find(part) != std::string::npos) ++n;
    return n;
  }

  testsupport::DbServer db_{journalOptions()};
  ArcTestHome home_;
  ScopedEnv dsquery_{"DSQUERY", nullptr};
};

// Both writes name the same file and task, so the second must change the first one's row in every
// field it carries.
TEST_F(VEMCLogdbTest, ASecondWriteUpdatesTheRow) {
  vemstest::TestVEMC& v = client();
  ASSERT_EQ(0, v.connectDB("DPREP")) << log();
  EXPECT_TRUE(logHas("Connected to server TESTSRV and database observations as user ")) << log();
  ::setenv("TIMESTAMP_NOW", "2026-12-19T08:00:00", 1);
  ASSERT_EQ(0, v.insertLogdb("/data/2026-12-18/KWC.2026-12-18T23:00:00.000.fits", FITSFRAME, 0,
                             v.db(), "orig's.fits"))
      << log();
  // The text reported here is what the next write, with status 1, stores as error_msg.
  fmt_error("%s", "disk full");
  ::setenv("TIMESTAMP_NOW", "2026-12-19T09:30:15", 1);
  ASSERT_EQ(0, v.insertLogdb("/data/2026-12-18/KWC.2026-12-18T23:00:00.000.fits", FITSFRAME, 1,
                             v.db(), nullptr))
      << log();
  // One row is left: the directory is cut from file_id, status 1 reads E, the time is the second
  // write's 09:30:15, and the null info has replaced the earlier text with NULL.
  EXPECT_EQ(std::vector<std::string>({"KWC.2026-12-18T23:00:00.000.fits\tquzSubscribe-wshost\t"
                                      "E\t09:30:15\t1\t1\t0\tdisk full\tNULL"}),
            rows("file_id, task_name, status, convert(varchar(8), creation_date, 108), "
                 "file_type, task_type, ctrl_mask, error_msg, isnull(info, 'NULL')"));
  // The quote is doubled inside the SQL literal, so orig's.fits travels as 'orig''s.fits'.
  EXPECT_EQ(1u, journalCount("'orig''s.fits'"));
  EXPECT_TRUE(
      logHas("quzSubscribe-wshost: (logdb) product KWC.2026-12-18T23:00:00.000.fits "
             "inserted into the vems_log table with status ERROR"))
      << log();
  v.db().disconnect();
}

TEST_F(VEMCLogdbTest, AnInfoTextWithAQuoteIsStoredAsItIs) {
  vemstest::TestVEMC& v = client();
  ASSERT_EQ(0, v.connectDB("DPREP"));
  // This path has no leading slash, and file_id keeps its directory: 2026-12-18/setup.paf is
  // stored whole.
  ASSERT_EQ(0, v.insertLogdb("2026-12-18/setup.paf", PAFFILE, 0, v.db(), "it's here"));
  EXPECT_EQ(std::vector<std::string>({"2026-12-18/setup.paf\tit's here\tO\tNULL"}),
            rows("file_id, info, status, error_msg"));
  v.db().disconnect();
}

// The row appears between the select and the insert of a second writer: the unique
// index refuses the insert, and the writer updates the row instead.
TEST_F(VEMCLogdbTest, AnInsertRefusedAsDuplicateBecomesTheUpdate) {
  vemstest::TestVEMC& v = client();
  ASSERT_EQ(0, v.connectDB("DPREP"));
  // Status 1 leaves an E in the row, so the O found at the end can only come from the second
  // write.
  ASSERT_EQ(0, v.insertLogdb("a.paf", PAFFILE, 1, v.db(), nullptr));
  db_.failNext("SELECT file_id", 208, 16);  // the second writer sees no row
  ASSERT_EQ(0, v.insertLogdb("a.paf", PAFFILE, 0, v.db(), "again")) << log();
  EXPECT_EQ(std::vector<std::string>({"O\tagain"}), rows("status, info"));
  // The two INSERT batches are the first write and the refused one; the single UPDATE is the
  // fallback that follows the refusal.
  EXPECT_EQ(2u, journalCount("INSERT INTO observations..vems_log"));
  EXPECT_EQ(1u, journalCount("UPDATE observations..vems_log"));
  v.db().disconnect();
}

// The overload without a connection returns to the caller while a detached process writes, so six
// writers can compete for the same file and task.
TEST_F(VEMCLogdbTest, ConcurrentDetachedWritersLeaveOneRow) {
  vemstest::TestVEMC& v = client();
  constexpr int WRITERS = 6;
  for (int i = 0; i < WRITERS; ++i)
    EXPECT_EQ(0, v.insertLogdb("/d/2026-12-18/b.fits", FITSFRAME, i % 2, "info"));
  // All six reports must be in the log before the rows are counted; an earlier count could see one
  // row while other writers had yet to act.
  ASSERT_TRUE(
      testsupport::waitFor([&] { return logCount("(logdb) product b.fits inserted") == WRITERS; },
                           std::chrono::seconds(30)))
      << log();
  EXPECT_EQ(1u, rows().size());
}

TEST_F(VEMCLogdbTest, WithoutDatabaseTheCallerGoesOnAtOnce) {
  // An empty file replaces the entry from SetUp, which leaves no login for the server.
  home_.writeDbrc("");
  vemstest::TestVEMC& v = client();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, v.insertLogdb("/d/2026-12-18/c.fits", FITSFRAME, 0, nullptr));
  // The time limit covers only the caller's part; the warning may come later, so the test polls
  // for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(testsupport::waitFor([&] {
    return logHas("quzSubscribe-wshost: [WARNING] no log in db shall be done");
  })) << log();
  EXPECT_TRUE(rows().empty());
}

// A task name and type with the control mask expected for them.
struct MaskCase {
  const char* name;
  TaskType type;
  int mask;
};

// The masks are decimal numbers with at most one digit set, not bit values. The name alone can
// decide: Lumbrel-wshost gives 1000, the bare Lumbrel 0, and the ending -PIPE turns 1000 into 100.
TEST_F(VEMCLogdbTest, ControlMaskTable) {
  const MaskCase cases[] = {
      {"Lumbrel-wshost", SUBSCRIBER, 1000},
      {"Lumbrel", SUBSCRIBER, 0},
      {"Lumbrel-wshost-PIPE", SUBSCRIBER, 100},
      {"quzSubscribe-wshost-RED", SUBSCRIBER, 10},
      {"quzSubscribe-wshost-RAW-BREL", SUBSCRIBER, 1},
      {"kesmoIngest-wshost", SUBSCRIBER, 0},
      {"QUZ-wshost", SLAVE, 10000},
      {"pelnovemc-wshost", SUPPLIER, 100000},
      {"monitor-wshost", MONITOR, 0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    vemstest::ClientOptions o;
    o.name = c.name;
    o.type = c.type;
    // client(o) destroys the previous client before it builds the next, so two never exist at the
    // same time.
    EXPECT_EQ(c.mask, client(o).getVemsControlMask());
  }
  // The server runs without a server host, which the table has no column for, so it gets options
  // of its own.
  vemstest::ClientOptions server;
  server.name = "QUZ-wshost";
  server.type = QUZTASK;
  server.quzHost = nullptr;
  EXPECT_EQ(10000, client(server).getVemsControlMask());
}

}  // namespace
