// The ambient repository's inserts and seeing statistics against the stand-in server.
#include <gtest/gtest.h>

#include <string>

#include "ArcAmbiRep.h"
#include "DbServer.h"

namespace {

// Loads the ambient schema into the test server; the directory macro has to come from the build.
testsupport::DbServer::Options ambientOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {ARC_DB_SCHEMA_DIR "/ambient.sql"};
  return o;
}

// Keeps two connections to one test server: rep_ has its own, used for the statistics, and
// session_ carries the inserts. db_ must be declared first, because the initializer of rep_ takes
// the user, password and server name from it.
class ArcAmbiRepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rep_.isValid()) << rep_.getErrorMsg();
    ASSERT_TRUE(
        session_.connect(db_.serverName().c_str(), db_.user().c_str(), db_.password().c_str()));
  }
  void TearDown() override {
    // Both connections are closed by hand, since the destructor of ArcDbGen does not close one.
    session_.disconnect();
    rep_.getConnection().disconnect();
  }
  // Counts the statements the server has journalled as batches, so a test can show how many an
  // operation sent.
  size_t batches() {
    size_t n = 0;
    for (const auto& e : db_.journal()) n += e.kind == "batch";
    return n;
  }
  std::string lastBatch() {
    std::string last;
    for (const auto& e : db_.journal())
      if (e.kind == "batch") last = e.text;
    return last;
  }
  // A seeing row at MJD 54466 plus offset seconds (stamp -offset from that day).
  void seeing(ArcAmbiRep::MeteoSite site, long offset, int fwhm) {
    // The scale is negated, so a later time has a smaller stamp: offset 10 gives -883612810.
    const long stamp = MjdToUnixTime80(54466.0) - offset;
    db_.query("INSERT INTO ambient..seeing_" +
              std::string(site == ArcAmbiRep::VELCORA ? "velcora" : "morvent") +
              " (start_date, fwhm) VALUES (" + std::to_string(stamp) + ", " + std::to_string(fwhm) +
              ")");
  }

  testsupport::DbServer db_{ambientOptions()};
  ArcAmbiRep rep_{db_.user(), db_.password(), db_.serverName(), std::string("ambient")};
  SybaseConnection session_;
};

TEST_F(ArcAmbiRepTest, SeeingInsertWritesOnlyTheSetColumns) {
  ArcSeeing s;
  s.date_ = -900000000;
  s.AMBI_FWHM(0.85);
  ASSERT_EQ(rep_.insertSeeing(s, session_, ArcAmbiRep::VELCORA), 0) << rep_.getErrorMsg();
  // The table name carries its database, so the insert does not depend on the current database of
  // session_.
  EXPECT_EQ(lastBatch(),
            "INSERT INTO ambient..seeing_velcora (start_date, fwhm) VALUES (-900000000, 85)");
  EXPECT_EQ(db_.query("SELECT start_date, fwhm, ra FROM ambient..seeing_velcora"),
            std::vector<std::string>{"-900000000\t85\tNULL"});
}

TEST_F(ArcAmbiRepTest, MeteoWithOnlyATimeStampIsInsertedAndSitesSelectTables) {
  ArcMeteo m;
  m.date_ = -1000;
  ASSERT_EQ(rep_.insertMeteo(m, session_, ArcAmbiRep::MORVENT), 0) << rep_.getErrorMsg();
  m.date_ = -2000;
  m.AMBI_TEMP1(-3.5);
  // 7 is no declared site; it must land in the second site's table, like MORVENT.
  ASSERT_EQ(rep_.insertMeteo(m, session_, static_cast<ArcAmbiRep::MeteoSite>(7)), 0);
  ASSERT_EQ(rep_.insertMeteo(m, session_, ArcAmbiRep::VELCORA), 0);
  // Ascending stamps put the later time first, so -2000 precedes -1000.
  EXPECT_EQ(db_.query("SELECT start_date, t1 FROM ambient..meteo_morvent ORDER BY start_date"),
            (std::vector<std::string>{"-2000\t-350", "-1000\tNULL"}));
  EXPECT_EQ(db_.query("SELECT count(*) FROM ambient..meteo_velcora"),
            std::vector<std::string>{"1"});
}

// A seeing row needs both a time stamp and a width, a meteo row a time stamp. The unchanged batch
// count shows that the refusal happens before the database is involved.
TEST_F(ArcAmbiRepTest, RecordsWithoutStampOrWidthAreRefusedWithoutAStatement) {
  ArcSeeing noWidth;
  noWidth.date_ = -5;
  ArcSeeing noDate;
  noDate.AMBI_FWHM(1.0);
  ArcMeteo noMeteoDate;
  const size_t before = batches();
  EXPECT_EQ(rep_.insertSeeing(noWidth, session_, ArcAmbiRep::VELCORA), 1);
  EXPECT_EQ(rep_.insertSeeing(noDate, session_, ArcAmbiRep::VELCORA), 1);
  EXPECT_EQ(rep_.insertMeteo(noMeteoDate, session_, ArcAmbiRep::VELCORA), 1);
  EXPECT_EQ(batches(), before);
}

TEST_F(ArcAmbiRepTest, AFailedInsertReportsTheDatabaseMessage) {
  ArcSeeing s;
  s.date_ = -7;
  s.AMBI_FWHM(0.5);
  db_.failNext("seeing_morvent", 2601, 14);
  EXPECT_EQ(rep_.insertSeeing(s, session_, ArcAmbiRep::MORVENT), 1);
  // The insert runs on session_, yet its error is read from rep_, the object whose login made it
  // the receiver of database messages.
  EXPECT_TRUE(rep_.getErrorMsg().contains("2601")) << rep_.getErrorMsg();
  // The next operation starts clean.
  EXPECT_EQ(rep_.insertSeeing(s, session_, ArcAmbiRep::MORVENT), 0) << rep_.getErrorMsg();
  EXPECT_EQ(rep_.getErrorFlag(), 0);
}

// Of the four rows, the width 255 is left out as invalid and the 500 belongs to the other site,
// which leaves 80 and 90.
TEST_F(ArcAmbiRepTest, StatisticsLeaveOutInvalidWidths) {
  seeing(ArcAmbiRep::VELCORA, 10, 80);
  seeing(ArcAmbiRep::VELCORA, 20, 90);
  seeing(ArcAmbiRep::VELCORA, 30, 255);
  seeing(ArcAmbiRep::MORVENT, 15, 500);
  // The window of 100 seconds covers the offsets 10, 20 and 30.
  const double day = 54466.0, later = 54466.0 + 100.0 / 86400;
  ArcStatistics st;
  ASSERT_EQ(rep_.getSeeingStat(st, day, later, ArcAmbiRep::VELCORA), 0) << rep_.getErrorMsg();
  EXPECT_DOUBLE_EQ(st.mean_, 0.85);
  EXPECT_DOUBLE_EQ(st.min_, 0.80);
  EXPECT_DOUBLE_EQ(st.max_, 0.90);
  // Sample variance of 0.80 and 0.90: twice 0.05 squared, divided by 1, is 0.005. Its square root,
  // 0.0707107, is expected in rms_.
  EXPECT_NEAR(st.stddev_, 0.005, 1e-12);
  EXPECT_NEAR(st.rms_, 0.0707107, 1e-6);
}

// With one value the divisor n - 1 would be 0, so both spread fields must come out as 0. The
// window of zero length also shows that its bounds are inclusive.
TEST_F(ArcAmbiRepTest, ASingleValueHasNoSpread) {
  seeing(ArcAmbiRep::MORVENT, 0, 123);
  ArcStatistics st;
  ASSERT_EQ(rep_.getSeeingStat(st, 54466.0, 54466.0, ArcAmbiRep::MORVENT), 0);
  EXPECT_DOUBLE_EQ(st.mean_, 1.23);
  EXPECT_DOUBLE_EQ(st.min_, 1.23);
  EXPECT_DOUBLE_EQ(st.max_, 1.23);
  EXPECT_EQ(st.stddev_, 0);
  EXPECT_EQ(st.rms_, 0);
}

TEST_F(ArcAmbiRepTest, AnEmptyWindowIsWidenedUpToTenMinutes) {
  // An instant is tried with widths 0, 240 and 480 s: 240 s away is found...
  seeing(ArcAmbiRep::VELCORA, 240, 100);
  ArcStatistics st;
  EXPECT_EQ(rep_.getSeeingStat(st, 54466.0, 54466.0, ArcAmbiRep::VELCORA), 0);
  EXPECT_DOUBLE_EQ(st.mean_, 1.0);
  // ...241 s away is not, and the first attempt's message stays.
  const size_t before = batches();
  EXPECT_EQ(
      rep_.getSeeingStat(st, 54466.0 + 481.0 / 86400, 54466.0 + 481.0 / 86400, ArcAmbiRep::VELCORA),
      1);
  EXPECT_EQ(rep_.getErrorMsg(), "No data found");
  // One statement for the exact instant and one for each of the two widenings.
  EXPECT_EQ(batches() - before, 3u);
}

// Writes one row per second, 1250 with width 50 followed by 1250 with 150, so the mean is 1.0.
// Reading just the first 1000 in insertion order would give a mean and a maximum of 0.5.
TEST_F(ArcAmbiRepTest, MoreThanAThousandRowsAreAllCounted) {
  std::string sql;
  const long base = MjdToUnixTime80(54466.0);
  for (int i = 0; i < 2500; ++i) {
    sql += "INSERT INTO ambient..seeing_velcora (start_date, fwhm) VALUES (" +
           std::to_string(base - i) + ", " + std::to_string(i < 1250 ? 50 : 150) + ")\n";
  }
  // The inserts go out as one text, which saves 2500 round trips.
  db_.query(sql);
  ArcStatistics st;
  ASSERT_EQ(rep_.getSeeingStat(st, 54466.0, 54466.0 + 2500.0 / 86400, ArcAmbiRep::VELCORA), 0);
  EXPECT_DOUBLE_EQ(st.mean_, 1.0);
  EXPECT_DOUBLE_EQ(st.max_, 1.5);
}

TEST_F(ArcAmbiRepTest, ARepositoryCanShareAnOpenConnection) {
  seeing(ArcAmbiRep::MORVENT, 0, 70);
  ArcAmbiRep shared(session_);
  // Sharing a connection involves no login, so not even the "Connected to server" message is
  // stored.
  EXPECT_TRUE(shared.getErrorMsg().isNull());
  ArcStatistics st;
  ASSERT_EQ(shared.getSeeingStat(st, 54466.0, 54466.0, ArcAmbiRep::MORVENT), 0);
  EXPECT_DOUBLE_EQ(st.mean_, 0.7);
  // Both objects run on one database process.
  EXPECT_EQ(shared.getConnection().getDbProcess(), session_.getDbProcess());
}

}  // namespace
