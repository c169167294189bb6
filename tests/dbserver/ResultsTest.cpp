// What the system's DB-Library code reads back: types, result sets, counts,
// messages, and the dialect forms it relies on.
#include "ServerTestBase.h"

using testsupport::BatchOutcome;
using testsupport::TdsClient;

namespace {

using ResultsTest = ServerTest;

// The three inserted rows are ordinary values, NULLs, and zeros or empty strings; the checks
// address them as rows 0, 1 and 2 in that order.
TEST_F(ResultsTest, DeclaredTypesArriveAsTheirWireTypes) {
  auto c = connect();
  ok(*c,
     "create table typed (c_tiny tinyint null, c_small smallint null, c_int int null, c_real real "
     "null, "
     "c_float float null, c_num numeric(10,2) null, c_dt datetime null, c_sdt smalldatetime null, "
     "c_char char(8) null, c_vc varchar(20) null, c_long varchar(1000) null, c_text text null, "
     "c_image image null, c_bit bit not null)");
  ok(*c,
     "insert typed values (200, -32000, 2000000000, 1.5, 2.25, 12.5, '2009-03-02 00:00:05.007', "
     "'2009-03-02 13:30', 'abc', 'xyz', 'long', 'some text', 0x0001feff, 1)");
  ok(*c,
     "insert typed values (null, null, null, null, null, null, null, null, null, null, null, null, "
     "null, 0)");
  ok(*c,
     "insert typed values (0, 0, 0, 0, 0, 0, '2000-01-01', '2000-01-01', '', '', '', '', 0x00, 0)");
  BatchOutcome o = ok(*c, "select * from typed");
  ASSERT_EQ(o.results.size(), 1u);
  const auto& rs = o.results[0];
  // Entries follow the column order of the table, because one index walks both. Values are
  // compared as text after conversion, so 12.5 in a numeric(10,2) column must read "12.50", and a
  // smalldatetime shows zero seconds and milliseconds.
  struct Expect {
    const char* column;
    int type;
    const char* value;
  } expect[] = {
      {"c_tiny", SYBINT1, "200"},
      {"c_small", SYBINT2, "-32000"},
      {"c_int", SYBINT4, "2000000000"},
      {"c_real", SYBREAL, "1.5"},
      {"c_float", SYBFLT8, "2.25"},
      {"c_num", SYBNUMERIC, "12.50"},
      {"c_dt", SYBDATETIME, "2009-03-02 00:00:05.007"},
      {"c_sdt", SYBDATETIME4, "2009-03-02 13:30:00.000"},
      {"c_char", SYBCHAR, "abc     "},  // blank-padded to its length
      {"c_vc", SYBCHAR, "xyz"},
      {"c_long", SYBCHAR, "long"},
      {"c_text", SYBTEXT, "some text"},
      {"c_image", SYBIMAGE, "0x0001feff"},
      {"c_bit", SYBBIT, "1"},
  };
  // Both sizes must hold before the loop, which uses the same index for columns, cells and
  // expectations.
  ASSERT_EQ(rs.columns.size(), std::size(expect));
  ASSERT_EQ(rs.rows.size(), 3u);
  for (size_t i = 0; i < std::size(expect); ++i) {
    const auto& e = expect[i];
    EXPECT_EQ(rs.columns[i].name, e.column);
    EXPECT_EQ(rs.columns[i].type, e.type) << e.column;
    ASSERT_TRUE(rs.rows[0][i].has_value()) << e.column;
    if (e.value) {
      EXPECT_EQ(*rs.rows[0][i], e.value) << e.column;
    }
    // NULL for every nullable type.
    if (i + 1 < std::size(expect)) {
      // c_bit is the last column and is declared not null, so the bound leaves it out.
      EXPECT_FALSE(rs.rows[1][i].has_value()) << e.column;
    }
  }
  // An empty string arrives as one blank (char blank-padded to its length).
  for (size_t i : {8, 9, 10, 11}) {
    // Positions 8 to 11 are c_char, c_vc, c_long and c_text.
    ASSERT_TRUE(rs.rows[2][i].has_value());
    // This search also finds nothing in an empty string, so the check after it is what demands at
    // least one blank.
    EXPECT_EQ(rs.rows[2][i]->find_first_not_of(' '), std::string::npos) << expect[i].column;
    EXPECT_FALSE(rs.rows[2][i]->empty()) << expect[i].column;
  }
}

TEST_F(ResultsTest, DatetimeMillisecondsThroughDbdatecrack) {
  auto c = connect();
  ok(*c, "create table stamps (t datetime)");
  ok(*c, "insert stamps values ('2009-03-02 00:00:05.007')");
  DBPROCESS* p = c->handle();
  // DB-Library needs this order: queue the text, execute, move to a result, then fetch a row.
  // dbdata has no value to point at before dbnextrow has returned one.
  ASSERT_EQ(dbcmd(p, "select t from stamps"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  ASSERT_EQ(dbresults(p), SUCCEED);
  ASSERT_EQ(dbnextrow(p), REG_ROW);
  DBDATEREC r;
  // A datetime counts 1/300ths of a second, so .007 is stored as 2 ticks, about 6.67 ms. The crack
  // has to round that to 7; cutting it off would give 6.
  ASSERT_EQ(dbdatecrack(p, &r, reinterpret_cast<DBDATETIME*>(dbdata(p, 1))), SUCCEED);
  EXPECT_EQ(r.dateyear, 2009);
  EXPECT_EQ(r.datemonth, 2);  // counted from 0
  EXPECT_EQ(r.datedmonth, 2);
  EXPECT_EQ(r.datehour, 0);
  EXPECT_EQ(r.dateminute, 0);
  EXPECT_EQ(r.datesecond, 5);
  EXPECT_EQ(r.datemsecond, 7);
  EXPECT_EQ(dbnextrow(p), NO_MORE_ROWS);
  EXPECT_EQ(dbresults(p), NO_MORE_RESULTS);
}

TEST_F(ResultsTest, TwoResultSetsInOneBatchAndAFailureBetweenTwoGoodStatements) {
  auto c = connect();
  ok(*c, "create table pair (k int)\ninsert pair values (1)\ninsert pair values (2)");
  // The two selects differ in row count and order, so swapped or merged result sets would fail the
  // checks: one row first, then two rows starting with 2.
  BatchOutcome two = c->run("select k from pair where k = 1\nselect k from pair order by k desc");
  ASSERT_EQ(two.results.size(), 2u);
  EXPECT_EQ(two.results[0].rows.size(), 1u);
  ASSERT_EQ(two.results[1].rows.size(), 2u);
  EXPECT_EQ(two.results[1].rows[0][0], "2");

  BatchOutcome obo =
      c->run("insert pair values (3)\nselect k from nosuchtable\ninsert pair values (4)");
  // The first insert is good, so the execute step succeeds, and the missing table must show up
  // later as a result that is not ok.
  EXPECT_TRUE(obo.execOk);
  bool sawFailure = false;
  for (const auto& rs : obo.results) sawFailure = sawFailure || !rs.ok;
  EXPECT_TRUE(sawFailure);
  ASSERT_FALSE(obo.messages.empty());
  EXPECT_EQ(obo.messages[0].number, 208);
  // A count of 2 shows that both inserts took effect. Stopping at the failed select would leave 1,
  // and undoing the batch would leave 0.
  EXPECT_EQ(c->scalar("select count(*) from pair where k in (3, 4)"), "2");
}

TEST_F(ResultsTest, CountIsThereStraightAfterSqlexec) {
  auto c = connect();
  ok(*c, "create table counted (k int, v varchar(5) null)");
  // The cases build on each other and must stay in order. Key 1 is copied to 2, then both to 11
  // and 12; the update hits 2, 11 and 12, and the delete removes 11 and 12. The last case expects
  // a reported 0 when nothing matches.
  struct Case {
    const char* sql;
    int count;
  } cases[] = {
      {"insert counted values (1, 'a')", 1},
      {"insert counted select k + 1, v from counted", 1},
      {"insert counted select k + 10, v from counted", 2},
      {"update counted set v = 'b' where k > 1", 3},
      {"delete counted where k >= 11", 2},
      {"delete from counted where k = 99", 0},
  };
  for (const auto& cs : cases) {
    BatchOutcome o = c->run(cs.sql);
    EXPECT_TRUE(o.execOk) << cs.sql;
    EXPECT_EQ(o.countAfterExec, cs.count) << cs.sql;
  }
}

TEST_F(ResultsTest, HeadingEqualsExpressionInInsertSelectIsAnAlias) {
  auto c = connect();
  ok(*c,
     "create table src (id int, disk_id varchar(10) null, creation_date datetime null)\n"
     "create table dst (id int, disk_id varchar(10) null, creation_date datetime null)\n"
     "insert src values (1, 'OLD', '2001-01-01')\ninsert src values (2, 'OLD', '2001-01-02')");
  BatchOutcome o = ok(*c,
                      "insert dst (id, disk_id, creation_date) select id, disk_id = 'DST', "
                      "creation_date = getdate() from src");
  // Read as a comparison, disk_id = 'DST' would be false for both source rows, which hold 'OLD';
  // as an alias it supplies the constant.
  EXPECT_EQ(o.countAfterExec, 2);
  BatchOutcome rows = ok(*c, "select disk_id, creation_date from dst order by id");
  ASSERT_EQ(rows.results.at(0).rows.size(), 2u);
  for (const auto& row : rows.results[0].rows) {
    EXPECT_EQ(row[0], "DST");
    ASSERT_TRUE(row[1].has_value());
    // Comparing the four-digit year as text is enough to tell getdate() from the 2001 dates in
    // src.
    EXPECT_GE(row[1]->substr(0, 4), "2024") << *row[1];
  }
}

TEST_F(ResultsTest, DuplicateKeyReachesTheMessageHandlerAs2601) {
  auto c = connect();
  ok(*c,
     "create table keyed (k int, v varchar(10) null)\ncreate unique index keyed_k on keyed (k)");
  ok(*c, "insert keyed values (1, 'a')");
  BatchOutcome o = c->run("insert keyed values (1, 'b')");
  EXPECT_FALSE(o.execOk);
  ASSERT_FALSE(o.messages.empty());
  EXPECT_EQ(o.messages[0].number, 2601);
  EXPECT_EQ(o.messages[0].severity, 14);
  EXPECT_NE(o.messages[0].text.find("Attempt to insert duplicate key row in object"),
            std::string::npos)
      << o.messages[0].text;
  EXPECT_NE(o.messages[0].text.find("keyed_k"), std::string::npos) << o.messages[0].text;
  bool clientError = false;
  // 20018 is DB-Library's own error saying that the server sent an error message. It arrives
  // through the error handler, separately from message 2601, so it is looked for in a different
  // list.
  for (const auto& e : c->errors()) clientError = clientError || e.number == 20018;
  EXPECT_TRUE(clientError);
}

TEST_F(ResultsTest, RowcountLimitsDeleteRounds) {
  auto c = connect();
  ok(*c, "create table many (k int)");
  std::string inserts;
  for (int i = 0; i < 1200; ++i) inserts += "insert many values (" + std::to_string(i) + ")\n";
  ok(*c, inserts);
  // 1200 rows at 500 a round leave 700, then 200, then none; the fourth round must report 0 rather
  // than fail.
  int expect[] = {500, 500, 200, 0};
  for (int n : expect) {
    BatchOutcome o = c->run("set rowcount 500 delete many where k >= 0");
    EXPECT_TRUE(o.execOk);
    int count = -1;
    // The batch holds two statements, so the last non-negative count is kept. Starting at -1 makes
    // a missing count fail even in the round that expects 0.
    for (const auto& rs : o.results) count = rs.count >= 0 ? rs.count : count;
    EXPECT_EQ(count, n);
  }
  // The limit stays in force for the session until it is set back to 0.
  ok(*c, "set rowcount 0");
  EXPECT_EQ(c->scalar("select count(*) from many"), "0");
}

TEST_F(ResultsTest, DatetimeLiteralForms) {
  auto c = connect();
  ok(*c, "create table forms (n int, t datetime null)");
  // Besides separators and field order, the cases fix the two-digit year split (49 becomes 2049,
  // 50 becomes 1950) and the 12-hour clock, where 12:00 AM is hour 0.
  struct Case {
    const char* literal;
    const char* stored;  // nullptr: refused with 249
  } cases[] = {
      {"2009-03-02T00:00:05.007", "2009-03-02 00:00:05.007"},
      {"2009-03-02 00:00:05.007", "2009-03-02 00:00:05.007"},
      {"2009-03-02 13:14:15", "2009-03-02 13:14:15.000"},
      {"00:00:05:007 03/02/2009", "2009-03-02 00:00:05.007"},
      {"13:14:15:500 3/2/2009", "2009-03-02 13:14:15.500"},
      {"03/02/09 13:14:15", "2009-03-02 13:14:15.000"},
      {"03/02/49 13:14:15", "2049-03-02 13:14:15.000"},
      {"03/02/50 13:14:15", "1950-03-02 13:14:15.000"},
      {"03/02/2009 13:14:15", "2009-03-02 13:14:15.000"},
      {"Mar  2 2009 12:00:05:007AM", "2009-03-02 00:00:05.007"},
      {"Mar 2 2009 1:30PM", "2009-03-02 13:30:00.000"},
      {"20090302", "2009-03-02 00:00:00.000"},
      {"not a date", nullptr},
      {"2009-13-45", nullptr},
  };
  int n = 0;
  for (const auto& cs : cases) {
    // The number advances for refused literals too, so each stored row can be found by its own n.
    ++n;
    BatchOutcome o =
        c->run("insert forms values (" + std::to_string(n) + ", '" + cs.literal + "')");
    if (!cs.stored) {
      EXPECT_FALSE(o.execOk) << cs.literal;
      ASSERT_FALSE(o.messages.empty()) << cs.literal;
      EXPECT_EQ(o.messages[0].number, 249) << cs.literal;
      continue;
    }
    EXPECT_TRUE(o.execOk) << cs.literal;
    EXPECT_EQ(c->scalar("select t from forms where n = " + std::to_string(n)), cs.stored)
        << cs.literal;
    // Compared with a datetime column, the same literal finds the row.
    EXPECT_EQ(c->scalar("select count(*) from forms where n = " + std::to_string(n) + " and t = '" +
                        cs.literal + "'"),
              "1")
        << cs.literal;
  }
}

}  // namespace
