// The generic row reader on results of the stand-in server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BusinessLogicTestAccess.h"
#include "CDCCheck.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "HeaderNight.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Access = CDCBusinessLogicTestAccess;

namespace {

TEST(FetchTupleTest, FieldsOfAResult) {
  std::vector<FrameSpec> frames = nightFrames();
  // These two frames account for the four dp_headers rows that the first case counts.
  frames.resize(2);
  HeaderNight night(frames);
  auto logic = night.logic();
  ASSERT_TRUE(Access::connect(*logic));
  SybaseConnection& c = Access::connection(*logic);
  // A # table belongs to the session that created it, so the inserts and selects have to go
  // through this same connection.
  ASSERT_TRUE(
      c.execute("create table #t (k int null, pro_catg varchar(10) null, obs_mode_x varchar(5) "
                "null, mode varchar(5) null, tname varchar(10) null, name varchar(10) null, "
                "dp_id varchar(10) null, cdbfile varchar(10) null, last varchar(10) null)")
          .commandSucceeded());
  ASSERT_TRUE(c.execute("insert into #t values (7, 'BIAS', 'v', 'm1', 't1', 'n1', 'd1', 'c1', "
                        "'first')\n"
                        "insert into #t values (null, 'DARK  ', null, 'm2', 't2', null, 'd2', "
                        "'c2', null)")
                  .commandSucceeded());
  // Columns are told apart by name: obs_mode_x fills _obs_mode, while a column called mode reaches
  // only _resultStr. Categories are collected from every row without their trailing blanks, so
  // 'DARK  ' gives "DARK". With two selects in one batch both results are read, and the count 2
  // replaces the 7 from k.
  const struct {
    std::string sql;
    bool hasResultSet;
    long rhnum;
    std::string mode, result, table, column, dpId, cdbfile;
    std::vector<std::string> catg;
  } cases[] = {
      {"select count(*) from observations..dp_headers", true, 4, "", "", "", "", "", "", {}},
      // The NULL integer and NULL texts of the second row keep the first row's values.
      {"select * from #t", true, 7, "v", "c2", "t2", "n1", "d2", "c2", {"BIAS", "DARK"}},
      {"select mode from #t", true, 0, "", "m2", "", "", "", "", {}},
      {"select * from #t where k = 99", true, 0, "", "", "", "", "", "", {}},
      {"select k from #t select count(*) from #t", true, 2, "", "", "", "", "", "", {}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.sql);
    SybaseResultSet r = c.execute(t.sql);
    const CDCBLFetchValueDescriptor d = Access::fetchTuple(*logic, r, "", false);
    // A select that finds no rows still has a result set; the failed command below is the case
    // without one.
    EXPECT_EQ(t.hasResultSet, d.hasResultSet);
    EXPECT_EQ(t.rhnum, d._rhnum);
    EXPECT_EQ(t.mode, d._obs_mode);
    EXPECT_EQ(t.result, d._resultStr);
    EXPECT_EQ(t.table, d._tableNameStr);
    EXPECT_EQ(t.column, d._columnNameStr);
    EXPECT_EQ(t.dpId, d._dp_id);
    EXPECT_EQ(t.cdbfile, d._cdbfile);
    EXPECT_EQ(t.catg, std::vector<std::string>(d._pro_catgLst.begin(), d._pro_catgLst.end()));
  }
  // The log is set up before the failing command, because its record has to land in this file.
  DravelLogFile log;
  CaptureStderr();
  SybaseResultSet failed = c.execute("select * from nosuch");
  const CDCBLFetchValueDescriptor d = Access::fetchTuple(*logic, failed, "", false);
  EXPECT_EQ("Command failed.\n", GetCapturedStderr());
  EXPECT_FALSE(d.hasResultSet);
  bool logged = false;
  // Other records may stand beside the expected one, so one match among them is enough.
  for (const std::string& r : log.take()) logged |= r == "ERROR Command failed.";
  EXPECT_TRUE(logged);
}

TEST(FetchTupleTest, HeaderRowsWithUnsafeIds) {
  std::vector<FrameSpec> frames = nightFrames();
  frames.resize(1);
  HeaderNight night(frames);
  auto logic = night.logic();
  ASSERT_TRUE(Access::connect(*logic));
  // The header data is real and properly compressed, which leaves the id as the only reason for a
  // row to be skipped.
  const std::string hex = FitsFrame::hexLiteral(FitsFrame::compressed(night.frame(0).headers()[0]));
  // One level below the header directory, so that a file written through "../escaped" would show
  // up in the listing of the parent.
  const std::string dir = night.env().hdr() + "/night";
  mkdir(dir.c_str(), 0755);
  // A path upwards, a hidden name, a subdirectory, a control character and an empty id. Each has
  // to be refused with a message that quotes it unchanged.
  for (const std::string id : {"../escaped", ".hidden", "a/b", "tab\tid", ""}) {
    SCOPED_TRACE(id);
    CaptureStderr();
    SybaseResultSet r = Access::connection(*logic).execute("select 0 as ext_id, '" + id +
                                                           "' as dp_id, " + hex + " as hdr_data");
    Access::fetchTuple(*logic, r, dir, true);
    EXPECT_EQ("Header of dp_id " + id + " skipped: not a plain file name\n", GetCapturedStderr());
  }
  EXPECT_TRUE(Access::list(*logic).empty());
  EXPECT_TRUE(testsupport::entryNames(dir).empty());
  // Nothing was written one level up either: the parent holds just the night's directory.
  EXPECT_EQ(std::vector<std::string>{"night"}, testsupport::entryNames(night.env().hdr()));
  // A plain id is written.
  SybaseResultSet r = Access::connection(*logic).execute("select 0 as ext_id, 'plain' as dp_id, " +
                                                         hex + " as hdr_data");
  Access::fetchTuple(*logic, r, dir, true);
  EXPECT_EQ(std::vector<std::string>{"plain.hdr"}, testsupport::entryNames(dir));
  // The header that was written also enters the list, where the skipped ones left no entry.
  EXPECT_EQ(1u, Access::list(*logic).size());
}

}  // namespace
