// The exact numeric, padded char and binary columns a real server sends, read
// through the library's result set and its display routine.
#include <gtest/gtest.h>

#include "DbTest.h"

namespace {

using testsupport::DbTest;

class ExactNumericReadTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    connect(c_);
  }
};

// Covers a value too long for a double, a whole negative number, a small fraction and nulls, all
// through the same Double type code.
TEST_F(ExactNumericReadTest, NumericAndDecimalReadAsDoubles) {
  run(c_,
      "create table exact_t (k int not null, n numeric(38,2) null, d decimal(5,0) null, "
      "s numeric(10,4) null)");
  run(c_, "insert exact_t values (1, 123456789012345678901234567890.12, -12345, 0.0001)");
  run(c_, "insert exact_t values (2, null, null, null)");
  SybaseResultSet r;
  ASSERT_NO_FATAL_FAILURE(firstRow(c_, "select n, d, s from exact_t order by k", r));
  for (int col = 1; col <= 3; ++col) EXPECT_EQ(SybaseType::Double, r.getColumnType(col)) << col;
  // The stored value has 32 significant digits and a double keeps about 17, so the expected number
  // is the rounded one.
  EXPECT_DOUBLE_EQ(1.2345678901234568e29, r.getDoubleValue(1));
  EXPECT_DOUBLE_EQ(-12345.0, r.getDoubleValue(2));
  EXPECT_DOUBLE_EQ(0.0001, r.getDoubleValue(3));
  ASSERT_EQ(1, r.next());
  for (int col = 1; col <= 3; ++col) {
    EXPECT_EQ(1, r.isNull(col)) << col;
    // A null reads as 0.0, so only isNull tells it from a stored zero.
    EXPECT_EQ(0.0, r.getDoubleValue(col)) << col;
  }
  EXPECT_EQ(0, r.next());
  r.releaseResults();
}

TEST_F(ExactNumericReadTest, DisplayShowsTheValue) {
  run(c_, "create table shown_t (n numeric(6,2) null)");
  run(c_, "insert shown_t values (-12.5)");
  ::testing::internal::CaptureStdout();
  SybUtils::executeAndDisplay(c_, "select n from shown_t");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The column has scale 2, but the value is printed as a double, so -12.50 shows as -12.5.
  // Searching for a fragment leaves the surrounding layout to the display tests.
  EXPECT_NE(out.find("(Dbl)  -12.5"), std::string::npos) << out;
}

TEST_F(ExactNumericReadTest, PaddedCharAndBinaryColumns) {
  run(c_, "create table padded_t (c char(6) not null, b binary(4) null, v varbinary(4) null)");
  run(c_, "insert padded_t values ('ab', 0x0102, 0x0102)");
  SybaseResultSet r;
  ASSERT_NO_FATAL_FAILURE(firstRow(c_, "select c, b, v from padded_t", r));
  EXPECT_EQ(SybaseType::String, r.getColumnType(1));
  EXPECT_EQ(6, r.getDataLength(1));  // blank-padded on the wire
  // getDataLength counts the padding while getStringValue drops it: 'ab' in a char(6) has length 6
  // but reads back as two characters.
  EXPECT_EQ("ab", r.getStringValue(1));
  EXPECT_EQ(SybaseType::Image, r.getColumnType(2));
  EXPECT_EQ(4, r.getDataLength(2));  // zero-padded on the wire
  EXPECT_EQ(SybaseType::Image, r.getColumnType(3));
  // Unlike binary(4), which is filled up to 4 bytes, varbinary(4) keeps the 2 bytes inserted.
  ASSERT_EQ(2, r.getDataLength(3));
  const unsigned char* bytes = static_cast<const unsigned char*>(r.getData(3));
  EXPECT_EQ(0x01, bytes[0]);
  EXPECT_EQ(0x02, bytes[1]);
  r.releaseResults();
}

}  // namespace
