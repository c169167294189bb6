// The server messages clients and programs rely on.
#include <cstring>

#include "EngineFixture.h"

namespace dbs {

// Checks the number, severity and opening text of the message that refused T-SQL gives back. The
// first test builds a one-row table with two unique indexes, then runs a list of failing
// statements against it in one session. The cases share that table, so a new one must fail without
// changing it, or the later cases and the final row count no longer hold. The second test covers
// integer range limits.
TEST_F(EngineTest, ErrorNumbersSeveritiesAndTexts) {
  ok("create table t (id int not null, name varchar(10) not null, constraint t_pk primary key "
     "(id))");
  ok("create unique index t_name on t (name)");
  // This row lets each duplicate case below hit one index alone: (2, 'one') clashes only on name
  // through t_name, and (1, 'two') only on id through t_pk.
  ok("insert t values (1, 'one')");
  struct Case {
    const char* sql;
    int number;
    int severity;
    const char* text;  // the start of the message
  } cases[] = {
      {"select * frm t", 102, 15, "Incorrect syntax near 'frm'."},
      {"select nope from t", 207, 16, "Invalid column name 'nope'."},
      {"select * from nothere", 208, 16,
       "nothere not found. Specify owner.objectname or use sp_help to check whether the object "
       "exists"},
      {"select * from master..nothere", 208, 16, "master..nothere not found."},
      {"insert t values (2, 'one')", 2601, 14,
       "Attempt to insert duplicate key row in object 't' with unique index 't_name'"},
      {"insert t values (1, 'two')", 2601, 14,
       "Attempt to insert duplicate key row in object 't' with unique index 't_pk'"},
      {"insert t (id) values (3)", 515, 16, "Attempt to insert NULL value into column 'name'"},
      {"update t set name = NULL", 515, 16, "Attempt to insert NULL value into column 'name'"},
      {"select convert(datetime, 'never')", 249, 16,
       "Syntax error during implicit conversion of VARCHAR value 'never'"},
      {"use nodb", 911, 11, "Attempt to locate entry in sysdatabases for database 'nodb'"},
      {"exec sp_nothere 1", 2812, 16, "Stored procedure 'sp_nothere' not found."},
      {"sp_dbs_fail 'x', 1, 16", 2812, 16, "Stored procedure 'sp_dbs_fail' not found."},
      {"select * from t compute count(id)", 7000, 16,
       "Not supported by this server: compute clauses."},
      {"create table t (x int)", 2714, 16, "There is already an object named 't'"},
      {"drop table nothere", 3701, 11, "Cannot drop the table 'nothere'"},
      {"insert t values (300000000000, 'big')", 220, 16, "Arithmetic overflow"},
      {"select 'unclosed", 105, 15, "Unclosed quote"},
  };
  for (const auto& c : cases) {
    BatchResult b = run(c.sql);
    ASSERT_EQ(b.statements.size(), 1u) << c.sql;
    const StatementResult& r = b.statements[0];
    EXPECT_TRUE(r.failed) << c.sql;
    // Stops the test here if the count is not one, since the checks below read element 0.
    ASSERT_EQ(r.messages.size(), 1u) << c.sql;
    EXPECT_EQ(r.messages[0].number, c.number) << c.sql << ": " << r.messages[0].text;
    EXPECT_EQ(r.messages[0].severity, c.severity) << c.sql;
    // Compares only as many characters as the expected text has, so a case may leave out the tail
    // of a message. A message shorter than that still fails.
    EXPECT_EQ(r.messages[0].text.compare(0, std::strlen(c.text), c.text), 0)
        << c.sql << ": " << r.messages[0].text;
  }
  // The refused inserts left nothing behind: only the row stored at the start is counted.
  EXPECT_EQ(one("select count(*) from t"), "1");
}

TEST_F(EngineTest, TinyintAndSmallintRangesAreChecked) {
  ok("create table r (t tinyint null, s smallint null)");
  // The refused values lie one step outside each range: 256 and -1 for tinyint (0 to 255), 32768
  // for smallint (up to 32767).
  EXPECT_EQ(error("insert r (t) values (256)"), 220);
  EXPECT_EQ(error("insert r (t) values (-1)"), 220);
  EXPECT_EQ(error("insert r (s) values (32768)"), 220);
  // Both limits themselves are stored. The refused inserts added no rows, so the query below finds
  // exactly one.
  ok("insert r values (255, -32768)");
  EXPECT_EQ(one("select t, s from r"), "255\t-32768");
}

}  // namespace dbs
