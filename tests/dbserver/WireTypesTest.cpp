// The wire types a real server sends, read back through DB-Library and tsql:
// padded CHAR and BINARY, VARBINARY, exact NUMERIC/DECIMAL, fixed versus N forms.
#include "ChildProcess.h"
#include "ServerTestBase.h"

using testsupport::BatchOutcome;

namespace {

using WireTypesTest = ServerTest;

// 32 significant digits, more than a double or a 64-bit integer can hold, so a conversion through
// either would change the text.
const std::string BIG = "123456789012345678901234567890.12";

TEST_F(WireTypesTest, EachDeclaredTypeArrivesWithItsLengthAndExactValue) {
  auto c = connect();
  ok(*c,
     "create table wt (k int not null, c char(5) not null, cn char(5) null, bn binary(4) null, "
     "vb varbinary(6) null, n38 numeric(38,2) null, n10 numeric(10,4) null, d5 decimal(5,0) null, "
     "nn numeric(4,1) not null, i int null, f float not null, dt datetime not null)");
  // 0x0102 is shorter than binary(4) and comes back padded as 0x01020000, while the varbinary
  // value 0x0a0b keeps its two bytes.
  ok(*c, "insert wt values (1, 'ab', 'xyz', 0x0102, 0x0a0b, " + BIG +
             ", -0.0001, 99999, 1.5, 7, 2.5, '2009-03-02 10:00')");
  // The empty string in the NOT NULL char(5) becomes five blanks, not NULL. The other columns
  // given a value here are the NOT NULL ones.
  ok(*c, "insert wt values (2, '', null, null, null, null, null, null, -1, null, 0, '2009-03-02')");
  BatchOutcome o = ok(*c, "select c, cn, bn, vb, n38, n10, d5, nn, i, f, dt from wt order by k");
  ASSERT_EQ(o.results.size(), 1u);
  const auto& rs = o.results[0];
  struct Expect {
    int type;
    // For the exact numerics this is a sign byte plus the bytes the precision needs: 10 digits
    // take 5 bytes, so 6 in all, and 38 digits take 16, so 17.
    int size;  // dbcollen
    const char* value;
    const char* second;  // nullptr: NULL
  } expect[] = {
      {SYBCHAR, 5, "ab   ", "     "},
      {SYBCHAR, 5, "xyz  ", nullptr},
      {SYBBINARY, 4, "0x01020000", nullptr},
      {SYBBINARY, 6, "0x0a0b", nullptr},  // DB-Library reports varbinary as binary
      {SYBNUMERIC, 17, BIG.c_str(), nullptr},
      {SYBNUMERIC, 6, "-0.0001", nullptr},
      {SYBDECIMAL, 4, "99999", nullptr},
      {SYBNUMERIC, 3, "1.5", "-1.0"},
      {SYBINT4, 4, "7", nullptr},
      {SYBFLT8, 8, "2.5", "0"},
      {SYBDATETIME, 8, "2009-03-02 10:00:00.000", "2009-03-02 00:00:00.000"},
  };
  // Checked first, because the loop indexes the columns and both rows by position in expect.
  ASSERT_EQ(rs.columns.size(), std::size(expect));
  ASSERT_EQ(rs.rows.size(), 2u);
  for (size_t i = 0; i < std::size(expect); ++i) {
    SCOPED_TRACE(rs.columns[i].name);
    EXPECT_EQ(rs.columns[i].type, expect[i].type);
    EXPECT_EQ(rs.columns[i].size, expect[i].size);
    EXPECT_EQ(rs.rows[0][i].value_or("NULL"), expect[i].value);
    // NULL is compared as the word "NULL", so a missing value shows up as a readable mismatch
    // instead of an access to an empty optional.
    EXPECT_EQ(rs.rows[1][i].value_or("NULL"), expect[i].second ? expect[i].second : "NULL");
  }
  // datalength counts the padding, as the client's dbdatlen does.
  EXPECT_EQ(c->scalar("select datalength(c) from wt where k = 1"), "5");
  // The literal has 11 characters, so the twelfth byte counted is padding.
  EXPECT_EQ(c->scalar("select datalength(convert(char(12), 'abcdefghijk'))"), "12");
  EXPECT_EQ(c->scalar("select convert(numeric(38,2), '" + BIG + "')"), BIG);
}

TEST_F(WireTypesTest, NotNullColumnsUseTheFixedFormsAndNullableOnesTheNForms) {
  auto c = connect();
  // The nullable half repeats the seven types in the same order, so column i and column i + 7 are
  // a pair. The loop below depends on this.
  ok(*c,
     "create table forms (a tinyint not null, b smallint not null, i int not null, r real not "
     "null, f float not null, d datetime not null, s smalldatetime not null, "
     "an tinyint null, bn smallint null, inn int null, rn real null, fn float null, "
     "dn datetime null, sn smalldatetime null)");
  ok(*c,
     "insert forms values (200, -2, 70000, 0.5, 2.25, '2009-03-02 00:00:05.007', '2009-03-02 "
     "13:30', 200, -2, 70000, 0.5, 2.25, '2009-03-02 00:00:05.007', '2009-03-02 13:30')");
  ok(*c,
     "insert forms values (0, 0, 0, 0, 0, '1900-01-01', '1900-01-01', null, null, null, null, "
     "null, null, null)");
  // Descending order puts the row with a = 200 first, so rows[0] holds the values and rows[1] the
  // zeros and NULLs.
  BatchOutcome o = ok(*c, "select * from forms order by a desc");
  const auto& rs = o.results.at(0);
  const int types[] = {SYBINT1, SYBINT2, SYBINT4, SYBREAL, SYBFLT8, SYBDATETIME, SYBDATETIME4};
  const char* values[] = {
      "200", "-2", "70000", "0.5", "2.25", "2009-03-02 00:00:05.007", "2009-03-02 13:30:00.000"};
  ASSERT_EQ(rs.columns.size(), 14u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(rs.columns[i].name);
    // The same type and value either way; only the nullable half reads NULL.
    EXPECT_EQ(rs.columns[i].type, types[i]);
    EXPECT_EQ(rs.columns[i + 7].type, types[i]);
    EXPECT_EQ(rs.rows[0][i].value_or("NULL"), values[i]);
    EXPECT_EQ(rs.rows[0][i + 7].value_or("NULL"), values[i]);
    // Zero and 1900-01-01 are real values and must not be mistaken for NULL in the NOT NULL half.
    EXPECT_TRUE(rs.rows[1][i].has_value());
    EXPECT_FALSE(rs.rows[1][i + 7].has_value());
  }
  // A NOT NULL column that yields a NULL (outer join) still arrives as NULL.
  ok(*c, "create table none (a tinyint not null)");
  // The table none is empty, so no row of forms finds a match and n.a is NULL throughout.
  o = ok(*c, "select n.a from forms f left join none n on n.a = f.a");
  EXPECT_FALSE(o.results.at(0).rows.at(0).at(0).has_value());
}

TEST_F(WireTypesTest, TsqlShowsA38DigitValueWhole) {
  std::string out;
  // The script goes in as the program's input, each batch ended by go. 38 nines is the largest
  // value numeric(38,0) holds, and the negated BIG covers the sign and the decimals. Searching the
  // output for the full digit strings catches rounding or cutting without depending on tsql's
  // layout.
  int code = testsupport::runProgram(
      {"/usr/bin/tsql", "-S", server_.serverName(), "-U", server_.user(), "-P", server_.password()},
      "create table t38 (n numeric(38,0) null)\ngo\ninsert t38 values (" + std::string(38, '9') +
          ")\ngo\nselect n, n2 = convert(numeric(38,2), '-" + BIG + "') from t38\ngo\nquit\n",
      &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find(std::string(38, '9')), std::string::npos) << out;
  EXPECT_NE(out.find("-" + BIG), std::string::npos) << out;
}

TEST_F(WireTypesTest, ServerMessagesKeepEveryField) {
  auto c = connect();
  BatchOutcome o = c->run("select * from nothere");
  // Must hold before messages[0] is bound; exactly one message also shows that the failing select
  // is reported once.
  ASSERT_EQ(o.messages.size(), 1u);
  const auto& m = o.messages[0];
  EXPECT_EQ(m.number, 208);
  EXPECT_EQ(m.severity, 16);
  EXPECT_EQ(m.state, 1);
  EXPECT_EQ(m.line, 1);
  EXPECT_FALSE(m.server.empty());
  EXPECT_NE(m.text.find("nothere not found"), std::string::npos) << m.text;
  // Information raises no client error, an error does (20018).
  const size_t errors = c->errors().size();
  EXPECT_EQ(c->errors().back().number, 20018);
  o = c->run("print 'hello'");
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].text, "hello");
  EXPECT_EQ(o.messages[0].severity, 0);
  EXPECT_EQ(c->errors().size(), errors);
}

}  // namespace
