// Declared T-SQL types and expressions to wire types, and the values they carry.
#include "EngineFixture.h"

namespace dbs {

// The select returns the columns in declaration order, so entry i of the cases describes column i;
// a type added to the table needs its value and its case at the same place. A column declared
// without null, such as b bit, is expected to be not nullable.
TEST_F(EngineTest, DeclaredTypesChooseTheWireType) {
  ok("create table typed (i int not null, s smallint null, t tinyint null, b bit, f float null, "
     "d double precision null, n numeric(10,2) null, dc decimal(5,0) null, r real null, dt "
     "datetime null, "
     "sd smalldatetime null, c char(10) null, v varchar(255) null, lv varchar(300) null, tx text "
     "null, "
     "im image null, bi binary(4) null, vb varbinary(8) null)");
  // Dates are checked as days since 1900-01-01 and 1/300 second ticks. 2009-03-02 is day 39872;
  // 5.007 seconds are 1502.1 ticks, kept as 1502; 10:29 is 37740 seconds, or 11322000 ticks. The
  // value 0x0203 is padded with zero bytes to fill binary(4), but 0x04 stays one byte in
  // varbinary(8).
  ok("insert typed values (2147483647, -32768, 200, 1, 1.5, 2.5, 3.25, 7, 0.5, '2009-03-02 "
     "00:00:05.007', "
     "'2009-03-02 10:29:29', 'abc', 'def', 'long', 'text', 0x01, 0x0203, 0x04)");
  StatementResult r = ok("select * from typed");
  // The size is not always a byte count: numeric(10,2) and decimal(5,0) report their precision, 10
  // and 5. A varchar declared longer than 255 changes its wire type to LongChar.
  struct Case {
    WireType wire;
    uint32_t size;
    bool nullable;
    std::string value;
  } cases[] = {
      {WireType::Int4, 4, false, "2147483647"},
      {WireType::Int2, 2, true, "-32768"},
      {WireType::Int1, 1, true, "200"},
      {WireType::Bit, 1, false, "1"},
      {WireType::Float8, 8, true, "1.5"},
      {WireType::Float8, 8, true, "2.5"},
      {WireType::Numeric, 10, true, "3.25"},
      {WireType::Decimal, 5, true, "7"},
      {WireType::Real, 4, true, "0.5"},
      {WireType::DateTime, 8, true, "dt:39872/1502"},
      {WireType::SmallDateTime, 4, true, "dt:39872/11322000"},  // 10:29:29 rounds to 10:29
      {WireType::Char, 10, true, "abc       "},
      {WireType::VarChar, 255, true, "def"},
      {WireType::LongChar, 300, true, "long"},
      {WireType::Text, 0x7fffffff, true, "text"},
      {WireType::Image, 0x7fffffff, true, "\x01"},
      {WireType::Binary, 4, true, std::string("\x02\x03\0\0", 4)},
      {WireType::VarBinary, 8, true, "\x04"},
  };
  // Both counts are asserted first, since the loop indexes the cases by column and reads row 0.
  ASSERT_EQ(r.columns.size(), sizeof cases / sizeof cases[0]);
  ASSERT_EQ(r.rows.size(), 1u);
  for (size_t i = 0; i < r.columns.size(); ++i) {
    SCOPED_TRACE(r.columns[i].name);
    EXPECT_EQ(r.columns[i].type, cases[i].wire);
    EXPECT_EQ(r.columns[i].size, cases[i].size);
    EXPECT_EQ(r.columns[i].nullable, cases[i].nullable);
    EXPECT_EQ(valueText(r.rows[0][i]), cases[i].value);
  }
}

TEST_F(EngineTest, ExpressionTypes) {
  ok("create table nums (i int not null, f float null, t tinyint null, d datetime null, v "
     "varchar(20) null)");
  // The two rows are chosen for the aggregates: 200 + 100 is more than a tinyint holds, and the
  // average of 1 and 2 is 1.5, which shows the truncation to 1.
  ok("insert nums values (1, 1.5, 200, '2009-01-01', 'x')");
  ok("insert nums values (2, 2.5, 100, '2009-01-02', 'yy')");
  // Several values pin down rounding and range. Halves round away from zero, so -2.25 becomes -2.3
  // and .125 becomes .13, and the 30 digits before that point show that the value does not pass
  // through a double. The literal 3000000000 is too big for an int and becomes a float. A char(5)
  // keeps its padding when joined to another string, which gives 'ab   c'.
  struct Case {
    const char* expr;
    WireType wire;
    const char* value;  // nullptr: not compared
    bool aggregate;     // over both rows, else over the first
  } cases[] = {
      {"count(*)", WireType::Int4, "2", true},
      {"sum(i)", WireType::Int4, "3", true},
      {"sum(t)", WireType::Int4, "300", true},  // sums of tinyint are int: 300 fits no tinyint
      {"max(t)", WireType::Int1, "200", true},
      {"min(d)", WireType::DateTime, "dt:39812/0", true},
      {"max(v)", WireType::VarChar, "yy", true},
      {"avg(f)", WireType::Float8, "2", true},
      {"avg(i)", WireType::Int4, "1", true},  // integer averages are truncated integers
      {"getdate()", WireType::DateTime, nullptr, false},
      {"1", WireType::Int4, "1", false},
      {"3000000000", WireType::Float8, "3e+09", false},
      {"1.5", WireType::Float8, "1.5", false},
      {"'abc'", WireType::VarChar, "abc", false},
      {"0x0102", WireType::VarBinary, "\x01\x02", false},
      {"convert(numeric(38,2), '123456789012345678901234567890.125')", WireType::Numeric,
       "123456789012345678901234567890.13", false},
      {"convert(decimal(5,1), -2.25)", WireType::Decimal, "-2.3", false},
      {"convert(numeric(4,0), i)", WireType::Numeric, "1", false},
      {"convert(char(5), 'ab') + 'c'", WireType::VarChar, "ab   c", false},
      {"datalength(convert(char(5), 'ab'))", WireType::Int4, "5", false},
      {"convert(char(3), v)", WireType::Char, "x  ", false},
      {"NULL", WireType::VarChar, "NULL", false},
      {"i * 2", WireType::Int4, "2", false},
      {"i + f", WireType::Float8, "2.5", false},
      {"convert(varchar(5), i)", WireType::VarChar, "1", false},
      {"convert(datetime, '20090102')", WireType::DateTime, "dt:39813/0", false},
  };
  for (const auto& c : cases) {
    // Plain expressions are limited to i = 1, so row 0 is the row the expected values were worked
    // out for. Aggregates need both rows.
    StatementResult r =
        ok(std::string("select ") + c.expr + " from nums" + (c.aggregate ? "" : " where i = 1"));
    ASSERT_EQ(r.columns.size(), 1u) << c.expr;
    EXPECT_EQ(r.columns[0].type, c.wire) << c.expr;
    // The result of getdate() changes from run to run, so only its type can be compared.
    if (c.value) {
      EXPECT_EQ(valueText(r.rows[0][0]), c.value) << c.expr;
    }
  }
  // Without a declared type, the values decide.
  StatementResult r = ok("select v + v from nums where i = 2");
  EXPECT_EQ(r.columns[0].type, WireType::VarChar);
  // Neither side of the union is a table column, so the type has to come from the strings
  // themselves.
  r = ok("select 'x' union select 'y'");
  EXPECT_EQ(r.columns[0].type, WireType::VarChar);
}

TEST_F(EngineTest, LongValuesWidenTheirColumn) {
  ok("create table longs (t text null)");
  // 400 characters is more than the 255 a VarChar column can describe.
  ok("insert longs values ('" + std::string(400, 'a') + "')");
  StatementResult r = ok("select t from longs");
  EXPECT_EQ(r.columns[0].type, WireType::Text);
  // The convert keeps 10 characters and the whole text adds 400, so the value is 410 long. The
  // column must become a LongChar of at least that size, or the value would not fit its own
  // description.
  r = ok("select convert(varchar(10), t) + t from longs");
  EXPECT_EQ(r.columns[0].type, WireType::LongChar);
  EXPECT_GE(r.columns[0].size, 410u);
}

}  // namespace dbs
