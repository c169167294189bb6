// Session-private temporary tables and select into.
#include "EngineFixture.h"

namespace dbs {

// The default session works in obs, on a files table of two rows: 'a' has version 1 and a date,
// 'b' has version 2 and a null created. The counts and values expected in the tests below come
// from these rows.
class TempTableTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    loadSchema("obs",
               "create table files (file_id varchar(30) not null, version int not null, "
               "created datetime null, size int null)\ngo\n");
    ok("use obs");
    ok("insert files values ('a', 1, '2009-03-02 10:00:00', 10)");
    ok("insert files values ('b', 2, null, 20)");
  }
};

TEST_F(TempTableTest, EveryFormOfTheNameIsTheSameTable) {
  ok("create table #t (k int not null, v varchar(5) null, constraint t_pk primary key (k))");
  // The value is two characters too long for varchar(5). The insert still succeeds and cuts it, so
  // 'abcde' is read back further down.
  EXPECT_EQ(ok("insert #t values (1, 'abcdefg')").count, 1);
  EXPECT_EQ(ok("insert tempdb..#t values (2, null)").count, 1);
  // The declared primary key is enforced on a temporary table too. This refused row and the next
  // one leave the count at 2.
  EXPECT_EQ(error("insert #t values (1, 'dup')"), 2601);
  // 3000000000 is above 2147483647, the largest int, so it is refused rather than wrapped or cut.
  EXPECT_EQ(error("insert #t values (3000000000, 'big')"), 220);
  EXPECT_EQ(one("select count(*) from tempdb.dbo.#t"), "2");
  EXPECT_EQ(one("select v from #t where k = 1"), "abcde");
  // Trailing blanks do not count in a comparison: 'abcde  ' equals the stored 'abcde'. The join
  // then pairs k = 1 with version 1, which is file 'a'.
  EXPECT_EQ(one("select f.file_id from files f, #t t where t.k = f.version and t.v = 'abcde  '"),
            "a");
  EXPECT_EQ(ok("update #t set v = 'x' where k = 2").count, 1);
  EXPECT_EQ(ok("delete #t where k = 1").count, 1);
  // If object_id did not find the table, the drop would be skipped without an error, so the 208
  // that follows is what proves the lookup worked.
  ok("if object_id('tempdb..#t') is not null drop table #t");
  EXPECT_EQ(error("select * from #t"), 208);
  EXPECT_EQ(error("drop table #t"), 3701);
  // A # name qualified with an ordinary database is refused; above, tempdb was accepted as the
  // qualifier.
  EXPECT_EQ(error("create table obs..#t (k int)"), 7000);
  // The current database does not matter.
  ok("create table #u (k int)");
  ok("use master");
  EXPECT_EQ(one("select count(*) from #u"), "0");
}

TEST_F(TempTableTest, PrivateToTheSessionAndGoneWithIt) {
  auto other = open("other", "obs");
  ok("create table #t (k int not null)");
  ok("insert #t values (1)");
  // The same name with different columns: the two-value inserts below could not go into the first
  // session's one-column table.
  ok("create table #t (k int not null, s varchar(3) null)", other.get());
  ok("insert #t values (2, 'x')", other.get());
  ok("insert #t values (3, 'y')", other.get());
  EXPECT_EQ(one("select count(*) from #t"), "1");
  EXPECT_EQ(one("select count(*) from #t", other.get()), "2");
  EXPECT_EQ(error("create table #t (k int)"), 2714);
  // Ending the session drops its #t. The session opened next under the same name must not find it,
  // while the default session keeps its own row.
  other.reset();
  other = open("other", "obs");
  EXPECT_EQ(error("select * from #t", nullptr, other.get()), 208);
  EXPECT_EQ(one("select k from #t"), "1");
  // Nothing of it lands in the shared store.
  EXPECT_EQ(one("select count(*) from obs..sysobjects where name like '#%'"), "0");
}

TEST_F(TempTableTest, SelectIntoCopiesTypesAndRows) {
  StatementResult r =
      ok("select file_id, version * 2 as twice, created, size into #f from files "
         "where version > 0");
  EXPECT_TRUE(r.countValid);
  // Versions 1 and 2 both pass the filter. For 'b', the second row in file_id order, twice is 2 *
  // 2 = 4 and created stays null.
  EXPECT_EQ(r.count, 2);
  StatementResult s = ok("select * from #f order by file_id");
  ASSERT_EQ(s.columns.size(), 4u);
  EXPECT_EQ(s.columns[0].type, WireType::VarChar);
  EXPECT_EQ(s.columns[0].size, 30u);
  EXPECT_FALSE(s.columns[0].nullable);
  EXPECT_EQ(s.columns[1].type, WireType::Int4);
  EXPECT_EQ(s.columns[2].type, WireType::DateTime);
  EXPECT_TRUE(s.columns[2].nullable);
  EXPECT_EQ(valueText(s.rows[1][1]), "4");
  EXPECT_EQ(valueText(s.rows[1][2]), "NULL");
  // A permanent table too, and the column types survive for later inserts.
  EXPECT_EQ(ok("select file_id, created into obs..copy from files where 1 = 0").count, 0);
  // The copy holds no rows, so error 249 can only come from the datetime type that select into
  // carried over to the new table.
  EXPECT_EQ(error("insert copy values ('x', 'not a date')"), 249);
  EXPECT_EQ(error("select * into #f from files"), 2714);
  struct Refused {
    const char* sql;
    int number;
  } refused[] = {
      {"select version + 1 into #g from files", 7000},  // a column without a name
      {"select * into nodb..t from files", 911},
  };
  for (const auto& c : refused) EXPECT_EQ(error(c.sql), c.number) << c.sql;
  ok("set rowcount 1");
  // The row limit applies to select into as well: files has two rows and one is copied.
  EXPECT_EQ(ok("select * into #one from files").count, 1);
}

}  // namespace dbs
