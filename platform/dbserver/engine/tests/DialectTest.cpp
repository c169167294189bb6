// T-SQL in, result out: the dialect forms the system's statements use.
#include "EngineFixture.h"

namespace dbs {

// The tests share three files and two disks, joined on disk_id: a and c lie on D1 (host h1), b on
// D2 (host h2). The expected values are worked out from these rows, and gtest runs SetUp before
// each test, so a test can delete or drop them.
class DialectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    loadSchema("obs",
               "create table files (file_id varchar(30) not null, version int not null, disk_id "
               "varchar(10) null,\n"
               "  creation_date datetime null, size int null,\n"
               "  constraint files_pk primary key (file_id, version))\n"
               "go\n"
               "create table disks (disk_id varchar(10) not null, host varchar(20) null,\n"
               "  created datetime default getdate())\n"
               "go\n");
    // Names without a database below are looked up in obs.
    ok("use obs");
    ok("insert files values ('a', 1, 'D1', '2009-03-02 10:00:00', 10)");
    ok("insert files values ('b', 2, 'D2', '2009-03-03 11:00:00', 20)");
    // The row with nulls: the null comparisons, isnull() and the aggregates that skip nulls depend
    // on it.
    ok("insert files values ('c', 3, 'D1', NULL, NULL)");
    // The column created is left out so that its getdate() default has to fill it.
    ok("insert disks (disk_id, host) values ('D1', 'h1')");
    ok("insert disks (disk_id, host) values ('D2', 'h2')");
  }

  // All rows, rows separated by '|' and values by ','.
  std::string table(const std::string& sql) {
    std::string s;
    for (auto& r : rows(sql)) {
      // The values of a row arrive separated by tabs.
      for (auto& c : r)
        if (c == '\t') c = ',';
      s += (s.empty() ? "" : "|") + r;
    }
    // Without rows the result is an empty string, which is what a case with "" expects.
    return s;
  }
};

TEST_F(DialectTest, QueriesGiveTheRowsTheirT_SQLMeans) {
  // Some values need working out. dt:39873/11880000 is a datetime as days since 1900-01-01 and
  // 1/300 s ticks: 3 March 2009, and 11 hours of 3600 * 300 ticks. avg(size) is 15 because the
  // null size is left out of both the sum and the count. Sorting goes by character code, so D1 and
  // D2 come before a, and like 'A%' does not find the lower-case a.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      // names: db..t, db.owner.t, db.t, unqualified, db..t.column
      {"select file_id from obs..files where version = 1", "a"},
      {"select file_id from obs.dbo.files where version = 2", "b"},
      {"select file_id from obs.files where version = 3", "c"},
      {"select file_id from dbo.files where version = 3", "c"},
      {"select obs..files.file_id from obs..files where obs..files.version = 2", "b"},
      {"select f.file_id, d.host from files f, disks d where f.disk_id = d.disk_id order by "
       "f.file_id",
       "a,h1|b,h2|c,h1"},
      {"select files.file_id from files where files.size = 20", "b"},
      {"select f.*, d.host from files f, disks d where f.disk_id = d.disk_id and f.version = 2",
       "b,2,D2,dt:39873/11880000,20,h2"},
      // operators and predicates
      {"select file_id from files where disk_id != 'D1'", "b"},
      {"select file_id from files where version !> 1", "a"},
      {"select file_id from files where file_id like 'a%'", "a"},
      {"select file_id from files where file_id like 'A%'", ""},
      {"select file_id from files where file_id like '[ab]' order by file_id", "a|b"},
      {"select file_id from files where file_id like '[^ab]'", "c"},
      {"select file_id from files where version between 2 and 3 order by 1", "b|c"},
      {"select file_id from files where file_id in ('a', 'c') order by file_id desc", "c|a"},
      {"select file_id from files where file_id not in ('a', 'c')", "b"},
      {"select file_id from files where size = null", "c"},
      {"select file_id from files where size != null order by file_id", "a|b"},
      {"select file_id from files where file_id = 'a   '", "a"},
      {"select file_id from files where exists (select 1 from disks d where d.disk_id = "
       "files.disk_id and d.host = 'h2')",
       "b"},
      {"select file_id from files where disk_id in (select disk_id from disks where host = 'h1') "
       "order by file_id",
       "a|c"},
      // select lists
      {"select distinct(disk_id) from files order by disk_id", "D1|D2"},
      {"select disk_id, count(*) from files group by disk_id order by disk_id", "D1,2|D2,1"},
      {"select disk_id, count(*) n from files group by disk_id having count(*) > 1", "D1,2"},
      {"select max(version), min(file_id), sum(size), count(size) from files", "3,a,30,2"},
      {"select upper(disk_id), count(*) from files group by upper(disk_id) order by 1",
       "D1,2|D2,1"},
      {"select charindex('b', 'abc'), right('abcdef', 2), ascii('A'), char(66)", "2,ef,65,B"},
      {"select avg(size) from files", "15"},
      {"select file_id + '.fits', 'x' + disk_id from files where version = 1", "a.fits,xD1"},
      {"select version * 2 + 1, 7 / 2, 7 % 3 from files where version = 1", "3,3,1"},
      {"select isnull(size, -1) from files order by file_id", "10|20|-1"},
      {"select convert(int, '42'), convert(varchar(3), 'abcdef'), convert(float, 2)", "42,abc,2"},
      {"select convert(varchar(30), creation_date, 112) from files where version = 1", "20090302"},
      {"select convert(varchar(30), creation_date, 109) from files where version = 2",
       "Mar  3 2009 11:00:00:000AM"},
      {"select datalength(file_id), char_length('abcd'), datalength(version), datalength(0x0102) "
       "from files where version = 1",
       "1,4,4,2"},
      {"select upper(file_id), substring('abcdef', 2, 3), rtrim('ab  ') + 'c' from files where "
       "version = 1",
       "A,bcd,abc"},
      {"select case when size > 15 then 'big' else 'small' end from files where size is not null "
       "order by file_id",
       "small|big"},
      {"select file_id from files union select disk_id from disks order by 1", "D1|D2|a|b|c"},
      {"select f.file_id, d.host from files f join disks d on f.disk_id = d.disk_id where "
       "f.version = 2",
       "b,h2"},
      {"select f.file_id, d.host from files f left outer join disks d on d.host = 'none' where "
       "f.version = 1",
       "a,NULL"},
      {"select x.v from (select version v from files where size > 10) x", "2"},
      {"select count(*) from files holdlock where version > 0", "3"},
      {"select file_id from files where creation_date > '03/02/09 12:00:00'", "b"},
      {"select file_id from files where creation_date between 'Mar 2 2009 9:00AM' and '20090302 "
       "11:00' ",
       "a"},
      {"select file_id from files where creation_date in ('2009-03-03T11:00:00')", "b"},
      {"select db_name(), user_name()", "obs,dbo"},
  };
  for (const auto& c : cases) EXPECT_EQ(table(c.sql), c.expected) << c.sql;
}

TEST_F(DialectTest, HeadingEqualsExpressionInInsertSelectStoresTheExpression) {
  // Without the rewrite SQLite would store the comparison disk_id = 'DST' (0 or 1).
  StatementResult r =
      ok("insert files select file_id, version + 10, disk_id = 'DST', creation_date = getdate(), "
         "size from files "
         "where version = 1");
  EXPECT_TRUE(r.countValid);
  EXPECT_EQ(r.count, 1);
  // The text itself is stored, so the heading in front of the equals sign was taken as a name and
  // dropped.
  EXPECT_EQ(table("select file_id, disk_id from files where version = 11"), "a,DST");
  StatementResult d = ok("select creation_date from files where version = 11");
  ASSERT_EQ(d.rows.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<DateTime>(d.rows[0][0]));
  // Day 40000 falls in July 2009. The copied row's own date is day 39872, so passing also shows
  // that getdate() was stored and not the old creation_date.
  EXPECT_GT(std::get<DateTime>(d.rows[0][0]).days, 40000);  // a date of this century, not 0 or 1
  // In a plain select the same form names the result column instead of comparing.
  StatementResult h = ok("select heading = file_id, n = version * 2 from files where version = 2");
  ASSERT_EQ(h.columns.size(), 2u);
  EXPECT_EQ(h.columns[0].name, "heading");
  EXPECT_EQ(h.columns[1].name, "n");
  EXPECT_EQ(table("select heading = file_id, n = version * 2 from files where version = 2"), "b,4");
}

TEST_F(DialectTest, ColumnNamesFollowT_SQL) {
  StatementResult r =
      ok("select distinct(disk_id), f.file_id, count(*) as n, size total, version + 1 "
         "from files f group by disk_id, f.file_id, size, version");
  std::vector<std::string> names;
  for (const auto& c : r.columns) names.push_back(c.name);
  // The parentheses of distinct(disk_id) and the prefix f. do not reach the name, an alias counts
  // with or without "as", and a computed column without an alias has an empty name.
  EXPECT_EQ(names, (std::vector<std::string>{"disk_id", "file_id", "n", "total", ""}));
}

TEST_F(DialectTest, DeleteAndUpdateWithASecondFromList) {
  // The target names the FROM item of the same table (alias f here).
  StatementResult d =
      ok("delete files from disks d, files f where d.disk_id = f.disk_id and d.host = 'h1'");
  // Host h1 belongs to D1, which holds a and c, so two rows go and b stays.
  EXPECT_EQ(d.count, 2);
  EXPECT_EQ(table("select file_id from files"), "b");
  StatementResult u =
      ok("update files set disk_id = d.host + '!' from files, disks d where files.disk_id = "
         "d.disk_id");
  // Only b is left after the delete. Its D2 joins to host h2, which gives 'h2!'.
  EXPECT_EQ(u.count, 1);
  EXPECT_EQ(table("select disk_id from files"), "h2!");
}

TEST_F(DialectTest, UpdateFromAnotherTable) {
  // The target is missing from the from list here, yet the where clause can still join it to
  // disks.
  ok("update files set disk_id = d.host from disks d where files.disk_id = d.disk_id and "
     "files.version < 3");
  // Versions 1 and 2 take the hosts of D1 and D2; version 3 fails the last condition and keeps D1.
  EXPECT_EQ(table("select disk_id from files order by version"), "h1|h2|D1");
}

TEST_F(DialectTest, OptionalIntoAndFromAndNoColumnList) {
  ok("insert into files (file_id, version) values ('d', 4)");
  ok("insert files values ('e', 5, NULL, NULL, NULL)");
  // The word from is optional in a delete, as into is in an insert; both spellings must remove
  // exactly one row.
  EXPECT_EQ(ok("delete files where file_id = 'd'").count, 1);
  EXPECT_EQ(ok("delete from files where file_id = 'e'").count, 1);
  EXPECT_EQ(table("select count(*) from files"), "3");
  // Without a column list the values must cover all five columns, so two of them are an error.
  EXPECT_EQ(error("insert files values ('f', 6)"), 213);
}

TEST_F(DialectTest, GlobalVariablesFollowTheSession) {
  BatchResult b =
      run("update files set size = size where version < 3 select @@rowcount, @@error, @@trancount");
  // The three variables are read by one select, so there is one result for the update and one for
  // the select.
  ASSERT_EQ(b.statements.size(), 2u);
  // @@rowcount is the count of the update just before, which changes a and b.
  EXPECT_EQ(valueText(b.statements[1].rows[0][0]), "2");
  EXPECT_EQ(valueText(b.statements[1].rows[0][1]), "0");
  b = run("select * from nothere select @@error");
  // The batch goes on after the failed select, so the next statement can read that error's number;
  // 208 means that the object was not found.
  EXPECT_EQ(valueText(b.statements[1].rows[0][0]), "208");
  EXPECT_EQ(one("select @@spid"), std::to_string(session_->spid()));
}

TEST_F(DialectTest, CharacterValuesAreCutToTheirColumnWithoutTrailingBlanks) {
  // The disk id has 13 characters for a varchar(10) and is stored as D123456789; the host loses
  // its two blanks.
  ok("insert disks (disk_id, host) values ('D123456789XYZ', 'h  ')");
  // A computed value is cut as well: D2ABCDEFGHIJ has 12 characters and keeps the first 10.
  ok("insert disks (disk_id, host) select disk_id + 'ABCDEFGHIJ', host from disks where disk_id = "
     "'D2'");
  // The '|' added to host would reveal a trailing blank. Each row but the last is followed by the
  // row separator, also '|', hence the doubled bars.
  EXPECT_EQ(
      table("select disk_id, host + '|' from disks where disk_id like 'D_%' order by disk_id"),
      "D1,h1||D123456789,h||D2,h2||D2ABCDEFGH,h2|");
}

TEST_F(DialectTest, HexLiteralsAreBinary) {
  ok("create table blobs (id int not null, data image null)");
  ok("insert blobs values (1, 0x00ff10)");
  StatementResult r = ok("select data from blobs");
  ASSERT_EQ(r.columns[0].type, WireType::Image);
  // The length is given because the first byte is zero: a string built from the text alone would
  // be empty.
  EXPECT_EQ(std::get<std::string>(r.rows[0][0]), std::string("\x00\xff\x10", 3));
}

TEST_F(DialectTest, GetdateDefault) {
  StatementResult r = ok("select created from disks where disk_id = 'D1'");
  ASSERT_TRUE(std::holds_alternative<DateTime>(r.rows[0][0]));
  // The fixture inserted D1 without a value for created, so a date after day 40000, in July 2009,
  // can only come from the default.
  EXPECT_GT(std::get<DateTime>(r.rows[0][0]).days, 40000);
}

TEST_F(DialectTest, SetRowcountLimitsSelectUpdateAndDelete) {
  ok("set rowcount 2");
  EXPECT_EQ(rows("select file_id from files").size(), 2u);
  // All three rows qualify, but the limit stops the update after two.
  EXPECT_EQ(ok("update files set size = 0").count, 2);
  ok("set rowcount 0");
  // No size was 0 before, so this counts exactly the updated rows. The limit is lifted first so
  // that the next select can show all three files.
  EXPECT_EQ(table("select count(*) from files where size = 0"), "2");
  EXPECT_EQ(rows("select file_id from files").size(), 3u);
}

TEST_F(DialectTest, RowcountDeletesInRounds) {
  ok("create table vol (crc int not null)");
  ok("create table vfile (crc int not null, n int not null)");
  ok("insert vol values (7)");
  // One transaction around the 1200 inserts saves a commit for each of them.
  ok("begin tran");
  for (int i = 0; i < 1200; ++i) ok("insert vfile values (7, " + std::to_string(i) + ")");
  ok("commit tran");
  std::vector<int64_t> counts;
  // This is how a client deletes a large table in pieces: it repeats the batch until the delete
  // reports 0 rows.
  for (int round = 0; round < 4; ++round) {
    // The target obs..vfile appears in the from list under the alias file and must be taken as
    // that same item. As vol has one row, the join gives each vfile row once.
    BatchResult b =
        run("set ROWCOUNT 500 \nbegin transaction\n"
            "delete \n    obs..vfile \nfrom \n    obs..vol vol, \n    obs..vfile file \n"
            "where \n    vol.crc = 7 \n    and file.crc = 7 \n"
            "commit transaction");
    ASSERT_EQ(b.statements.size(), 4u);
    // The results are set, begin, delete and commit, so the delete is at index 2.
    counts.push_back(b.statements[2].count);
  }
  // 500 + 500 + 200 makes the 1200 rows, and the fourth round finds none left.
  EXPECT_EQ(counts, (std::vector<int64_t>{500, 500, 200, 0}));
  ok("set rowcount 0");
}

TEST_F(DialectTest, ConditionalDrop) {
  // The steps build on each other: the condition holds here, so disks is gone for the checks below
  // until it is created again.
  ok("if exists (select 1 from disks where disk_id = 'D1') drop table disks");
  EXPECT_EQ(error("select * from disks"), 208);
  // The condition is never true, so files must survive with its three rows.
  ok("if exists (select 1 from files where 1 = 0) drop table files");
  EXPECT_EQ(table("select count(*) from files"), "3");
  // object_id() is null for a missing table, so the drop, which would fail, is not run.
  ok("if object_id('obs..nothere') is not null drop table nothere");
  ok("if exists (select * from sysobjects where name = 'files' and type = 'U') drop table files");
  EXPECT_EQ(error("select * from files"), 208);
  // A dropped table is no longer listed in sysobjects, and its name has no id to compare with.
  EXPECT_EQ(table("select name from obs..sysobjects o where o.id = object_id('obs..disks')"), "");
  ok("create table disks (d int not null)");
  // Creating the table anew lists it again, with type U for a user table.
  EXPECT_EQ(table("select name, type from obs..sysobjects o where o.id = object_id('obs..disks')"),
            "disks,U");
}

TEST_F(DialectTest, PrintIsInformational) {
  StatementResult r = ok("print 'hello'");
  ASSERT_EQ(r.messages.size(), 1u);
  // T-SQL clients treat a severity of 10 or less as information, so the text arrives without
  // marking the statement as failed.
  EXPECT_EQ(r.messages[0].severity, 0);
  EXPECT_EQ(r.messages[0].text, "hello");
}

TEST_F(DialectTest, StringLiteralsAreNeverRewritten) {
  // Outside a string, the double dot, the hex digits, getdate() and != would each be translated.
  // Here they must come back as typed, with the doubled quotes read as single ones.
  ok("insert files values ('x..y = 0x12 getdate() != ''q''', 9, NULL, NULL, NULL)");
  EXPECT_EQ(table("select file_id from files where version = 9"), "x..y = 0x12 getdate() != 'q'");
}

// SQLite would answer several of these without an error: it gives null for a division by 0, takes
// the text 'a' as 0 in arithmetic, and picks some row's file_id to go with count(*). An error is
// better than such an answer, since a client could not notice the difference.
TEST_F(DialectTest, RefusesWhatWouldGiveADifferentResult) {
  // 7000 is the number for a form the engine refuses to translate. The others name a particular
  // error, such as 257 for a missing conversion between types, 3607 for a division by 0 and 102
  // for a syntax error.
  struct Case {
    const char* sql;
    int number;
  } cases[] = {
      {"select file_id, count(*) from files", 7000},  // T-SQL repeats the count on every row
      {"select disk_id, size, count(*) from files group by disk_id", 7000},
      {"select creation_date + 1 from files", 7000},  // datetime arithmetic
      {"select size / 0 from files", 3607},
      {"select 'a' + 1", 257},
      {"select f.file_id from files f, disks d where f.disk_id *= d.disk_id", 7000},
      {"declare @x int", 7000},
      {"select @x", 7000},
      {"select dateadd(dd, 1, getdate())", 7000},
      {"select file_id from files where version = 0x01", 7000},
      {"set chained on", 7000},
      {"set ansinull on", 7000},
      {"save tran x", 7000},
      {"create unique index d_idx on disks (disk_id) with ignore_dup_key", 7000},
      // T-SQL does not convert text to a number for arithmetic
      {"select 'a' + 'b' * 2", 257},
      {"select file_id * 2 from files", 257},
      {"select 'a' * 'b'", 7000},
      {"select 1 + ", 102},
      // types the dialect does not have are refused, never cut to one character
      {"create table vm (v varchar(max) null)", 7000},
      {"create table vz (v varchar(0) null)", 7000},
      {"select convert(varchar(max), file_id) from files", 7000},
      {"select convert(nvarchar(max), file_id) from files", 7000},
      {"select convert(varchar(0), file_id) from files", 7000},
      {"select case creation_date when 'not a date' then 1 else 0 end from files", 249},
      {"select round(size, -1) from files", 7000},  // SQLite would round to 0 places
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.sql), c.number) << c.sql;
}

TEST_F(DialectTest, AnswersFollowTheDialectNotSQLite) {
  // In SQLite + and - bind tighter than & and |, so 1 & 3 + 4 would be 1 & 7 = 1; here it is (1 &
  // 3) + 4 = 5. In the same way size & 6 + 2 = 4 finds a, since 10 & 6 is 2, and 2 + 2 is 4. For
  // 20 the left side is 4 + 2 = 6, so b is not found.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      // + - & | ^ share one level, left to right; * / % bind tighter
      {"select 2 + 3 & 6, 6 | 1 & 3, (1 & 3) + 4", "4,3,5"},
      {"select 1 & 3 + 4, 1 | 2 - 1, 6 - 2 | 1, 12 & 10 ^ 6", "5,2,5,14"},
      {"select 5 ^ 3 + 1, 2 + 3 * 4 ^ 1, 1 + 2 * 3 & 5, 3 ^ null", "7,15,5,NULL"},
      {"select 10 - 4 - 3, 8 / 2 / 2, 7 % 4 * 2, 2 * (3 + 4), -2 * 3, ~0, - -1",
       "3,2,6,14,-6,-1,1"},
      {"select file_id from files where size & 6 + 2 = 4", "a"},
      {"select file_id from files where version | 1 - 1 = 2 order by file_id", "b|c"},
      {"select file_id from files where not version & 1 + 1 = 1 order by file_id", "a|c"},
      {"select 'a' + 'b' + upper('c'), 'x' + (file_id + 'y') from files where version = 1",
       "abC,xay"},
      // = null on either side and over computed values
      {"select count(*) from files where null = size", "1"},
      {"select count(*) from files where size + 1 = null", "1"},
      {"select count(*) from files where size - 1 <> null", "2"},
      // a simple case converts its literals as the searched form does
      {"select case creation_date when '2009-03-02 10:00:00' then 'x' else 'y' end from files "
       "where version = 1",
       "x"},
      {"select case creation_date when 'Mar  2 2009 10:00AM' then 'x' else 'y' end from files "
       "where version = 1",
       "x"},
      {"select case creation_date when '2009-03-03 11:00:00' then 'b' when 'Mar  2 2009 "
       "10:00AM' then 'a' else '-' end from files order by file_id",
       "a|b|-"},
      {"select count(*) from files where creation_date = ('2009-03-02 10:00:00')", "1"},
      // trailing blanks do not count, computed text or not
      {"select count(*) from files where convert(varchar(10), disk_id) = 'D1  '", "2"},
      {"select count(*) from files where upper(disk_id) + 'x' = 'D1x   '", "2"},
      {"select count(*) from files where lower(file_id) <> 'a  '", "2"},
      {"select count(*) from files where 'a  ' = 'a'", "3"},
      {"select count(*) from files where 'b ' = (file_id)", "1"},
      {"select file_id from files where upper(file_id) = 'A  '", "a"},
      {"select count(*) from files where rtrim(disk_id) + '  ' = 'D1'", "2"},
      {"select count(*) from files where 'D1   ' = disk_id + ''", "2"},
      {"select count(*) from files where convert(char(8), file_id) = 'a'", "1"},
      // char(n) is blank-padded
      {"select convert(char(5), 'ab') + 'c', datalength(convert(char(5), 'ab'))", "ab   c,5"},
      {"select convert(char(3), file_id) + '|', datalength(convert(char(5), 'ab') + 'c') from "
       "files where version = 1",
       "a  |,6"},
  };
  for (const auto& c : cases) EXPECT_EQ(table(c.sql), c.expected) << c.sql;
  // varchar lengths are real
  ok("create table wide (v varchar(1000) null)");
  // Exactly as long as the column allows, so all 1000 characters must come back.
  const std::string big(1000, 'q');
  ok("insert wide values ('" + big + "')");
  EXPECT_EQ(table("select datalength(v) from wide"), "1000");
}

TEST_F(DialectTest, ExactNumericsKeepEveryDigit) {
  ok("create table amounts (k int not null, n numeric(38,2) null, d decimal(5,1) not null)");
  // These two values have 32 digits and differ only in the last. A double keeps about 16, so
  // stored as one they would be equal, and the comparison with ...890.115 could not tell them
  // apart.
  ok("insert amounts values (1, 123456789012345678901234567890.12, 1.25)");
  ok("insert amounts values (2, 123456789012345678901234567890.11, -2)");
  ok("insert amounts values (3, 9.5, 10)");
  // A quoted number is accepted for a decimal column.
  ok("insert amounts values (4, null, '3.3')");
  // The order has to be numeric: as text, 10.0 would sort before 3.3 and 9.50 would be the largest
  // n. Results take the scale of their type, so 9.5 reads 9.50 and isnull(n, 0) gives 0.00.
  // Rounding -0.4 to no decimals gives 0 without a sign.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"select n from amounts where k = 1", "123456789012345678901234567890.12"},
      {"select d from amounts order by d", "-2.0|1.3|3.3|10.0"},  // 1.25 rounds half up
      {"select k from amounts where n > 123456789012345678901234567890.115 order by k", "1"},
      {"select k from amounts where n = 9.50", "3"},
      {"select k from amounts where d < 5 and d > -3 order by k", "1|2|4"},
      {"select max(n), min(n) from amounts", "123456789012345678901234567890.12,9.50"},
      {"select k from amounts order by n desc, k", "1|2|3|4"},
      {"select count(distinct d) from amounts", "4"},
      {"select convert(int, d), convert(float, d) from amounts where k = 3", "10,10"},
      {"select convert(varchar(40), n) from amounts where k = 3", "9.50"},
      {"select convert(numeric(3,1), 2.25), convert(numeric(5,0), '-0.4')", "2.3,0"},
      {"select isnull(n, 0) from amounts where k = 4", "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(table(c.sql), c.expected) << c.sql;
  // A decimal(5,1) has four digits before the point, so 12345.6 does not fit, just as 123 does not
  // fit numeric(2,0). The largest precision is 38, which is why numeric(39,0) is refused.
  struct Refused {
    const char* sql;
    int number;
  } refused[] = {
      {"select n + 1 from amounts", 7000},  // arithmetic on exact values is not done on doubles
      {"select sum(d) from amounts", 7000},
      {"select abs(d) from amounts", 7000},
      {"insert amounts values (5, 1, 12345.6)", 247},  // more digits than decimal(5,1) holds
      {"insert amounts values (5, 1, 'abc')", 249},
      {"select convert(numeric(2,0), 123)", 247},
      {"create table bad (n numeric(39,0) null)", 7000},
  };
  for (const auto& c : refused) EXPECT_EQ(error(c.sql), c.number) << c.sql;
  // a signed literal keeps its digits; a sign on an exact value is refused like arithmetic
  ok("insert amounts values (5, -123456789012345678901234567890.12, - 1.25)");
  // Only row 5 lies below this bound, by one unit in the last digit. Its d was written with a
  // blank after the sign, and -1.25 rounds away from zero to -1.3.
  EXPECT_EQ(table("select n, d from amounts where n < -123456789012345678901234567890.11"),
            "-123456789012345678901234567890.12,-1.3");
  EXPECT_EQ(error("select -n from amounts"), 7000);
}

}  // namespace dbs
