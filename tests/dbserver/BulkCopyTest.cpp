// Bulk copy with FreeTDS's freebcp, and the batch options its clients send first.
#include <filesystem>

#include "ChildProcess.h"
#include "Files.h"
#include "ServerTestBase.h"
#include "TempDir.h"

using testsupport::BatchOutcome;

namespace {

// Runs the external freebcp program against the server supplied by the ServerTest base and checks,
// over a separate client connection, what the tables then hold. The fixture adds a launcher for
// the program and a temporary directory for the data files that pass between the two sides. Two
// tests copy files, one for a full round trip and one for a load with a duplicate key; the other
// two send batches with set options directly.
class BulkCopyTest : public ServerTest {
 protected:
  // Returns the program's exit status and leaves its output in out. The -c switch selects
  // character format, with a tab between columns and a newline after each row, which is the layout
  // the hand-written file below uses.
  int freebcp(const std::string& table, const char* direction, const std::string& file,
              std::string* out) {
    return testsupport::runProgram(
        {"/usr/bin/freebcp", "master.." + table, direction, file, "-S", server_.serverName(), "-U",
         server_.user(), "-P", server_.password(), "-c"},
        "", out);
  }
  testsupport::TempDir dir_{"bcp"};
};

const char* const TABLE =
    " (c char(6) null, n numeric(38,2) null, d datetime null, k int not null, "
    "v varchar(250) null, w varchar(250) null, b binary(2) null, r real null)";

TEST_F(BulkCopyTest, OutAndInAgainGiveTheSameRows) {
  auto c = connect();
  ok(*c, std::string("create table src") + TABLE);
  ok(*c, std::string("create table dst") + TABLE);
  // The numeric has 32 significant digits, more than a double can carry. The time ends on a
  // datetime tick of 1/300 second: two ticks are 6.67 ms, shown as .007.
  ok(*c,
     "insert src values ('ab', 123456789012345678901234567890.12, '2009-03-02 00:00:05.007', 1, "
     "'x', 'y', 0x0102, 1.5)");
  ok(*c, "insert src values (null, null, null, 2, null, null, null, null)");
  // Over 256 bytes: the row's offset table needs its high bytes.
  ok(*c, "insert src values ('abcdef', -0.01, '1999-12-31 23:59:59.997', 3, '" +
             std::string(250, 'v') + "', '" + std::string(200, 'w') + "', 0xff, -2)");
  std::string out;
  const std::string first = dir_.file("src.txt"), second = dir_.file("dst.txt");
  ASSERT_EQ(freebcp("src", "out", first, &out), 0) << out;
  EXPECT_NE(out.find("3 rows copied"), std::string::npos) << out;
  ASSERT_EQ(freebcp("dst", "in", first, &out), 0) << out;
  EXPECT_NE(out.find("3 rows copied"), std::string::npos) << out;
  ASSERT_EQ(freebcp("dst", "out", second, &out), 0) << out;
  // Equal files show that dst gives back the same text that was loaded into it; the selects below
  // compare the values without freebcp in between.
  EXPECT_EQ(testsupport::readFile(second), testsupport::readFile(first));
  BatchOutcome a = ok(*c, "select c, n, d, k, v, w, b, r from src order by k");
  BatchOutcome b = ok(*c, "select c, n, d, k, v, w, b, r from dst order by k");
  ASSERT_EQ(b.results.at(0).rows.size(), 3u);
  EXPECT_EQ(a.results.at(0).rows, b.results.at(0).rows);
  // Two tables with the same wrong value would still compare equal, so two values are checked
  // against literals. The char(6) column pads 'ab' with four blanks.
  EXPECT_EQ(*b.results[0].rows[0][1], "123456789012345678901234567890.12");
  EXPECT_EQ(*b.results[0].rows[0][0], "ab    ");
}

TEST_F(BulkCopyTest, ARefusedRowStoresNothing) {
  auto c = connect();
  ok(*c,
     "create table keyed (k int not null, v varchar(5) null, constraint keyed_pk primary key (k))");
  const std::string file = dir_.file("dup.txt");
  testsupport::writeFileAtomically(file, "1\ta\n2\tb\n1\tc\n");
  std::string out;
  freebcp("keyed", "in", file, &out);
  // Key 1 comes again in the third line, after two good rows. A count of 0 shows that those two
  // were not kept either.
  EXPECT_EQ(c->scalar("select count(*) from keyed"), "0") << out;
  // The connection is still usable afterwards, and a good file goes in.
  testsupport::writeFileAtomically(file, "1\ta\n2\t\n");
  ASSERT_EQ(freebcp("keyed", "in", file, &out), 0) << out;
  // The second line has nothing after its tab, and such an empty field is stored as null.
  EXPECT_EQ(c->scalar("select count(*) from keyed where v is null"), "1");
}

TEST_F(BulkCopyTest, FmtonlyDescribesWithoutRows) {
  auto c = connect();
  ok(*c, "create table described (k int not null, v varchar(7) null)");
  ok(*c, "insert described values (1, 'a')");
  BatchOutcome o = ok(*c, "set fmtonly on select * from described set fmtonly off");
  // Each set statement gives a result of its own, so the select's description is the middle one of
  // three.
  ASSERT_EQ(o.results.size(), 3u);
  const auto& rs = o.results[1];
  ASSERT_EQ(rs.columns.size(), 2u);
  EXPECT_EQ(rs.columns[1].name, "v");
  EXPECT_EQ(rs.columns[1].size, 7);
  EXPECT_TRUE(rs.rows.empty());
  // This runs on the same connection, so getting a row back also shows that fmtonly was switched
  // off again.
  EXPECT_EQ(c->scalar("select count(*) from described"), "1");
}

TEST_F(BulkCopyTest, ARefusedSetOptionEndsTheBatch) {
  auto c = connect();
  ok(*c, "create table kept (k int not null)");
  ok(*c, "insert kept values (1)");
  // If the batch went on after the refused option, the delete would empty the table and the count
  // below would be 0.
  BatchOutcome o = c->run("set ansinull on delete kept select 'after'");
  EXPECT_FALSE(o.execOk);
  ASSERT_FALSE(o.messages.empty());
  EXPECT_EQ(o.messages[0].number, 7000);
  EXPECT_EQ(c->scalar("select count(*) from kept"), "1");
}

}  // namespace
