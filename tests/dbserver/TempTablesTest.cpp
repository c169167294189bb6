// Session-private temporary tables through real connections.
#include "ServerTestBase.h"

namespace {

using TempTablesTest = ServerTest;

TEST_F(TempTablesTest, EachSessionHasItsOwnAndLosesItAtLogout) {
  auto a = connect();
  auto b = connect();
  ok(*a, "create table #t (k int not null, v varchar(10) null)");
  ok(*a, "insert #t values (1, 'a') insert #t values (2, 'b')");
  ok(*b, "create table #t (k int not null)");
  // The tempdb.. prefix must reach the same private table as the bare name: b then finds 9 as its
  // maximum, while a still counts its own two rows.
  ok(*b, "insert tempdb..#t values (9)");
  EXPECT_EQ(a->scalar("select count(*) from #t"), "2");
  EXPECT_EQ(b->scalar("select max(k) from #t"), "9");
  // A table made by select into is private too. Its keys are 10 and 20, hence the sum of 30.
  ok(*a, "select k * 10 as k10 into #u from #t");
  EXPECT_EQ(a->scalar("select sum(k10) from #u"), "30");
  // Both owners log out before the next connection opens, so the checks below look for anything
  // left behind.
  b.reset();
  a.reset();
  auto again = connect();
  testsupport::BatchOutcome o = again->run("select * from #t");
  ASSERT_FALSE(o.messages.empty());
  EXPECT_EQ(o.messages[0].number, 208);
  // Nothing of them reached the shared store.
  EXPECT_EQ(again->scalar("select count(*) from master..sysobjects where name like '#%'"), "0");
}

}  // namespace
