// Statements of one shape share a translation and a prepared statement, their
// literals bound as parameters: every answer stays the one its own literals give.
#include <algorithm>

#include "EngineFixture.h"

namespace dbs {

class KeptTranslationTest : public EngineTest {
 protected:
  // All rows, rows separated by '|' and values by ','.
  std::string table(const std::string& sql, Session* s = nullptr) {
    std::string out;
    for (auto& r : rows(sql, s)) {
      for (auto& c : r)
        if (c == '\t') c = ',';
      out += (out.empty() ? "" : "|") + r;
    }
    return out;
  }
};

// One column type, then the literals stored into it by statements of one shape, each
// with what is read back (or the message number it fails with).
TEST_F(KeptTranslationTest, BoundLiteralsStoreWhatTheirLiteralsWould) {
  struct Stored {
    const char* literal;
    const char* expected;  // nullptr: fails with `error`
    int error = 0;
  };
  struct Case {
    const char* type;
    std::vector<Stored> values;
  } cases[] = {
      {"int",
       {{"5", "5"},
        {"2147483647", "2147483647"},
        {"'12'", "12"},
        {"null", "NULL"},
        {"7", "7"},
        {"2147483648", nullptr, 220},
        {"8", "8"}}},
      {"tinyint", {{"1", "1"}, {"300", nullptr, 220}, {"255", "255"}}},
      {"bit", {{"0", "0"}, {"5", "1"}, {"1", "1"}}},
      {"varchar(5)",
       {{"'abc'", "abc"},
        {"'abcdefgh'", "abcde"},
        {"'ab   '", "ab"},
        {"'it''s'", "it's"},
        {"null", "NULL"},
        {"'x'", "x"}}},
      {"char(4)", {{"'ab'", "ab  "}, {"'abcdef'", "abcd"}, {"'  a '", "  a "}}},
      {"datetime",
       {{"'2009-03-02 10:00:00'", "dt:39872/10800000"},
        {"'Mar  2 2009 10:00AM'", "dt:39872/10800000"},
        {"'20090303'", "dt:39873/0"},
        {"'not a date'", nullptr, 249},
        {"'03/04/2009'", "dt:39874/0"}}},
      {"numeric(22,2)",
       {{"1.5", "1.50"},
        {"12345678901234567890.125", "12345678901234567890.13"},
        {"'7.1'", "7.10"},
        {"12", "12.00"},
        {"123456789012345678901", nullptr, 247},
        {"'abc'", nullptr, 249},
        {"0.004", "0.00"}}},
      {"float", {{"3", "3"}, {"1.5", "1.5"}, {"2.25", "2.25"}, {"4", "4"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "t" + std::to_string(n++);
    ok("create table " + name + " (k int not null, v " + c.type + " null)");
    int k = 0;
    for (const auto& v : c.values) {
      const std::string insert =
          "insert " + name + " values (" + std::to_string(++k) + ", " + v.literal + ")";
      if (!v.expected) {
        EXPECT_EQ(error(insert), v.error) << c.type << ": " << insert;
        continue;
      }
      ok(insert);
      EXPECT_EQ(table("select v from " + name + " where k = " + std::to_string(k)), v.expected)
          << c.type << ": " << insert;
    }
  }
  // update ... set binds its values the same way.
  ok("update t3 set v = 'zz   ' where k = 1");
  ok("update t3 set v = 'it''s more' where k = 1");
  EXPECT_EQ(table("select v from t3 where k = 1"), "it's");
  ok("update t5 set v = '20090303' where k = 1");
  EXPECT_EQ(error("update t5 set v = 'not a date' where k = 1"), 249);
  EXPECT_EQ(table("select v from t5 where k = 1"), "dt:39873/0");
  // The stored values compare as the literals do: text stays text, numbers numbers.
  EXPECT_EQ(table("select k from t0 where v = 12"), "3");
  EXPECT_EQ(table("select k from t3 where v = 'ab' or v = 'abcde' order by k"), "2|3");
  EXPECT_EQ(table("select k from t6 where v = 7.1"), "3");
}

TEST_F(KeptTranslationTest, AKeptTranslationIsNotUsedWhereItWouldBeWrong) {
  loadSchema("other", "create table files (name varchar(10) not null)\ngo\n");
  ok("use other");
  ok("insert files values ('in other')");
  ok("create database obs");
  ok("use obs");
  ok("create table files (name varchar(10) not null)");
  ok("insert files values ('in obs')");
  // Another database, the same text.
  EXPECT_EQ(table("select name from files"), "in obs");
  ok("use other");
  EXPECT_EQ(table("select name from files"), "in other");
  ok("use obs");

  // Literals the translation depends on are never parameters.
  ok("create table nums (k int not null, v int null, d datetime null)");
  ok("insert nums values (1, 10, '2009-01-02')");
  ok("insert nums values (2, null, '2009-02-01')");
  EXPECT_EQ(table("select k from nums where v = 10"), "1");
  EXPECT_EQ(table("select k from nums where v = 11"), "");
  EXPECT_EQ(table("select k from nums where v = null"), "2");
  EXPECT_EQ(table("select k from nums where d = '2009-01-02'"), "1");
  EXPECT_EQ(table("select k from nums where d = '2009-02-01'"), "2");
  EXPECT_EQ(table("select convert(varchar(2), 'abc'), convert(varchar(3), 'abc')"), "ab,abc");
  EXPECT_EQ(table("select count(*) from nums where 'a' = 'a  '"), "2");
  EXPECT_EQ(table("select count(*) from nums where 'a' = 'b  '"), "0");

  // The same text under another date format.
  ok("set dateformat dmy");
  ok("insert nums values (3, 3, '02/03/2009')");
  ok("set dateformat mdy");
  ok("insert nums values (4, 3, '02/03/2009')");
  EXPECT_EQ(table("select k, d from nums where v = 3 order by k"), "3,dt:39872/0|4,dt:39845/0");

  // The same text under another row count.
  ok("set rowcount 1");
  EXPECT_EQ(rows("select k from nums").size(), 1u);
  ok("set rowcount 0");
  EXPECT_EQ(rows("select k from nums").size(), 4u);

  // The same text after the table was made again with other columns.
  ok("create table shape (a int not null)");
  ok("insert shape values (1)");
  EXPECT_EQ(table("select * from shape"), "1");
  ok("drop table shape");
  ok("create table shape (a varchar(5) not null, b int null)");
  EXPECT_EQ(error("insert shape values (1)"), 213);
  ok("insert shape values ('x', 2)");
  EXPECT_EQ(table("select * from shape"), "x,2");

  // ... and after another session changed it.
  auto other = open("other", "obs");
  ok("alter table shape add c int null", other.get());
  EXPECT_EQ(table("select * from shape"), "x,2,NULL");
  EXPECT_EQ(error("insert shape values ('y', 3)"), 213);

  // ... and inside a transaction that is then rolled back.
  ok("begin tran");
  ok("drop table shape");
  ok("create table shape (a datetime null)");
  ok("insert shape values ('20090101')");
  EXPECT_EQ(table("select * from shape"), "dt:39812/0");
  ok("rollback tran");
  EXPECT_EQ(table("select * from shape"), "x,2,NULL");

  // A temporary table of the same name with another type.
  ok("create table #t (a varchar(8) null)");
  ok("insert #t values ('20090101')");
  EXPECT_EQ(table("select a from #t"), "20090101");
  ok("drop table #t");
  ok("create table #t (a datetime null)");
  ok("insert #t values ('20090101')");
  EXPECT_EQ(table("select a from #t"), "dt:39812/0");
}

// Comparisons of one shape after another, each with the rows its own literal finds.
TEST_F(KeptTranslationTest, ComparedLiteralsFindWhatTheirLiteralsWould) {
  ok("create table c (k int not null, v int null, s varchar(8) null, ch char(4) null,"
     " d datetime null, sd smalldatetime null, n numeric(22,2) null, f float null)");
  ok("insert c values (1, 10, 'ab', 'x', '2009-03-02', '2009-03-02 10:00', 1.5, 1.5)");
  ok("insert c values (2, -5, 'b', 'xy', '2009-03-03 11:00', '2009-03-03', "
     "12345678901234567890.12, 2)");
  ok("insert c values (3, null, null, null, null, null, null, null)");
  struct Case {
    const char* where;
    const char* expected;  // the k found, '|'-separated; nullptr: fails with `error`
    int error = 0;
  } cases[] = {
      {"v = 10", "1"},
      {"v = 11", ""},
      {"v = -6", ""},
      {"v = -5", "2"},
      {"10 = v", "1"},
      {"-5 = v", "2"},
      {"v = null", "3"},
      {"v < 2147483648", "1|2"},
      {"v > 0", "1"},
      {"v > -10", "1|2"},
      {"v = '10'", "1"},
      {"s = 'ab'", "1"},
      {"s = 'ab   '", "1"},
      {"s = 'b'", "2"},
      {"s < 'b'", "1"},
      {"ch = 'x'", "1"},
      {"ch = 'xy  '", "2"},
      {"d = '2009-03-02'", "1"},
      {"d = 'Mar  3 2009 11:00AM'", "2"},
      {"d = 'not a date'", nullptr, 249},
      {"d > '20090302'", "2"},
      {"sd = '2009-03-02 10:00'", "1"},
      {"sd = '20090303'", "2"},
      {"n = 1.50", "1"},
      {"n = 12345678901234567890.12", "2"},
      {"n = 12345678901234567890.13", ""},
      {"n > 1", "1|2"},
      {"n > 2", "2"},
      {"f = 1.5", "1"},
      {"f = 2", "2"},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("select k from c where ") + c.where + " order by k";
    if (!c.expected) {
      EXPECT_EQ(error(sql), c.error) << sql;
      continue;
    }
    EXPECT_EQ(table(sql), c.expected) << sql;
    // update binds its comparisons the same way: it changes the rows found.
    const std::string rowsFound = c.expected;
    const auto found =
        rowsFound.empty() ? 0 : std::count(rowsFound.begin(), rowsFound.end(), '|') + 1;
    EXPECT_EQ(ok(std::string("update c set k = k where ") + c.where).count, found) << c.where;
  }
  // The same comparison under another date format.
  ok("set dateformat dmy");
  EXPECT_EQ(table("select k from c where d = '02/03/2009' order by k"), "1");
  ok("set dateformat mdy");
  EXPECT_EQ(table("select k from c where d = '02/03/2009' order by k"), "");
  EXPECT_EQ(table("select k from c where d = '03/03/2009 11:00' order by k"), "2");
  ok("begin tran");
  EXPECT_EQ(ok("delete c where k = 3").count, 1);
  EXPECT_EQ(ok("delete c where k = 2").count, 1);
  ok("rollback tran");
}

TEST_F(KeptTranslationTest, ManyStatementsOfOneShapeInOneBatch) {
  ok("create table many (k int not null, v varchar(10) null)");
  std::string batch = "begin tran\n";
  for (int i = 0; i < 300; ++i)
    batch += "insert many values (" + std::to_string(i) + ", '" + std::to_string(i % 7) + "  ')\n";
  batch += "commit tran";
  BatchResult b = run(batch);
  ASSERT_EQ(b.statements.size(), 302u);
  for (const auto& s : b.statements) EXPECT_FALSE(s.failed);
  EXPECT_EQ(table("select count(*), sum(k), count(distinct v) from many"), "300,44850,7");
  EXPECT_EQ(table("select count(*) from many where v = '3'"), "43");
}

}  // namespace dbs
