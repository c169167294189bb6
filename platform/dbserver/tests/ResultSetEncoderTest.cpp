/*
 * Checks the exact bytes ResultSetEncoder writes, both with all rows at hand and with rows
 * streamed one at a time. Most tests go through encode(), which uses the recorded end offsets to
 * cut the output into the format's status, type and size bytes and each row's value bytes; tables
 * of labelled cases compare these with literal bytes. With rows at hand the format may widen to
 * fit them. Built from columns alone it stays as declared, and a value that does not fit throws
 * EncodeError.
 */
#include <gtest/gtest.h>

#include "EncodeError.h"
#include "ResultSetEncoder.h"
#include "WireBytes.h"

namespace dbs::tds {
namespace {

struct Encoded {
  uint8_t status = 0;
  uint8_t type = 0;
  std::string sizeBytes;  // what follows the type byte in ROWFMT, locale excluded
  std::string value;      // the column's bytes in the ROW token
};

// Encodes a one-column result of a column named "c" and returns its parts.
std::vector<Encoded> encode(const Column& col, const std::vector<Value>& values) {
  std::vector<Row> rows;
  for (const Value& v : values) rows.push_back({v});
  std::string out;
  // ends[0] is where the format stops and ends[i] where the i-th row stops, so rows are cut apart
  // without parsing them.
  std::vector<size_t> ends;
  ResultSetEncoder(std::vector<Column>{col}, rows).encode(out, ends);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xEE);
  size_t fmtEnd = ends.at(0);
  // EE len16 ncols16 namelen8 'c' status8 usertype32 type8 ... locale8
  Encoded base;
  // These offsets hold only for a one-byte column name: it sits at 6, status at 7, the four
  // usertype bytes at 8 to 11, type at 12. A longer name would shift them.
  base.status = static_cast<uint8_t>(out[7]);
  base.type = static_cast<uint8_t>(out[12]);
  // Drops the locale length, the format's last byte. A fixed INT has a format of 14 bytes, so the
  // count is 14 - 1 - 13 = 0.
  base.sizeBytes = out.substr(13, fmtEnd - 1 - 13);
  std::vector<Encoded> result;
  for (size_t i = 1; i < ends.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char>(out[ends[i - 1]]), 0xD1);
    Encoded e = base;
    // Skips the token byte. For varchar(10) holding "ab" the format ends at 15 and the row at 19,
    // leaving 3 bytes.
    e.value = out.substr(ends[i - 1] + 1, ends[i] - ends[i - 1] - 1);
    result.push_back(e);
  }
  return result;
}

// One value in its column: the format's type and size bytes, and the value's bytes.
struct FormatCase {
  const char* what;
  Column col;
  Value value;
  int type;
  std::string size;
  std::string valueBytes;
};

void checkFormat(const FormatCase& c) {
  auto e = encode(c.col, {c.value});
  // ASSERT returns from this function before e[0] is read if no row came back; the caller's loop
  // still runs its other cases.
  ASSERT_EQ(e.size(), 1u) << c.what;
  EXPECT_EQ(e[0].type, c.type) << c.what;
  EXPECT_EQ(e[0].sizeBytes, c.size) << c.what;
  EXPECT_EQ(e[0].value, c.valueBytes) << c.what;
}

TEST(ResultSetEncoder, EachWireTypeHasItsFormatAndValueBytes) {
  // Nullable columns put a length before the value, and length 0 means NULL; hence an empty
  // varchar must go out as one blank. Integers are sent low byte first, which 0x01020304 makes
  // visible. Datetime ticks run at 300 a second: 300 * 90 is 90 seconds and rounds up to minute 2,
  // while 300 * 86400 + 1 is one whole day and one tick. BIT has no length byte, and 5 is sent as
  // 1.
  const FormatCase cases[] = {
      {"tinyint 200",
       {"c", WireType::Int1, 1, true},
       int64_t{200},
       0x26,
       bytes({1}),
       bytes({1, 200})},
      {"smallint -2",
       {"c", WireType::Int2, 2, true},
       int64_t{-2},
       0x26,
       bytes({2}),
       bytes({2, 0xfe, 0xff})},
      {"int",
       {"c", WireType::Int4, 4, true},
       int64_t{0x01020304},
       0x26,
       bytes({4}),
       bytes({4, 4, 3, 2, 1})},
      {"int from float truncates",
       {"c", WireType::Int4, 4, true},
       3.9,
       0x26,
       bytes({4}),
       bytes({4, 3, 0, 0, 0})},
      {"int from text",
       {"c", WireType::Int4, 4, true},
       std::string(" 42 "),
       0x26,
       bytes({4}),
       bytes({4, 42, 0, 0, 0})},
      {"real", {"c", WireType::Real, 4, true}, 1.0, 0x6D, bytes({4}), bytes({4, 0, 0, 0x80, 0x3f})},
      {"float from int",
       {"c", WireType::Float8, 8, true},
       int64_t{1},
       0x6D,
       bytes({8}),
       bytes({8, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"datetime",
       {"c", WireType::DateTime, 8, true},
       DateTime{1, 300},
       0x6F,
       bytes({8}),
       bytes({8, 1, 0, 0, 0, 0x2c, 1, 0, 0})},
      {"datetime ticks carry into days",
       {"c", WireType::DateTime, 8, true},
       DateTime{0, 300u * 86400u + 1},
       0x6F,
       bytes({8}),
       bytes({8, 1, 0, 0, 0, 1, 0, 0, 0})},
      {"smalldatetime rounds to the minute",
       {"c", WireType::SmallDateTime, 4, true},
       DateTime{2, 300 * 90},
       0x6F,
       bytes({4}),
       bytes({4, 2, 0, 2, 0})},
      {"varchar",
       {"c", WireType::VarChar, 10, true},
       std::string("ab"),
       0x27,
       bytes({10}),
       bytes({2, 'a', 'b'})},
      {"varchar empty is one blank",
       {"c", WireType::VarChar, 10, true},
       std::string(),
       0x27,
       bytes({10}),
       bytes({1, ' '})},
      {"varchar from int",
       {"c", WireType::VarChar, 10, true},
       int64_t{-7},
       0x27,
       bytes({10}),
       bytes({2, '-', '7'})},
      {"longchar",
       {"c", WireType::LongChar, 300, true},
       std::string("x"),
       0xAF,
       bytes({0x2c, 1, 0, 0}),
       bytes({1, 0, 0, 0, 'x'})},
      {"bit", {"c", WireType::Bit, 1, false}, int64_t{5}, 0x32, "", bytes({1})},
      {"tinyint NULL", {"c", WireType::Int1, 1, true}, Value(), 0x26, bytes({1}), bytes({0})},
      {"datetime NULL", {"c", WireType::DateTime, 8, true}, Value(), 0x6F, bytes({8}), bytes({0})},
      {"longchar NULL",
       {"c", WireType::LongChar, 300, true},
       Value(),
       0xAF,
       bytes({0x2c, 1, 0, 0}),
       bytes({0, 0, 0, 0})},
      {"text NULL",
       {"c", WireType::Text, 0, true},
       Value(),
       0x23,
       bytes({0xff, 0xff, 0xff, 0x7f, 1, 0, 'c'}),
       bytes({0})},
  };
  for (const auto& c : cases) checkFormat(c);
}

// Without NULL no length is needed, so the type byte alone fixes the width: INT is 0x38 and four
// bare bytes here, but 0x26, a size byte and a length when nullable.
TEST(ResultSetEncoder, NotNullFixedSizeColumnsGoOutInTheirFixedForm) {
  struct Case {
    const char* what;
    Column col;
    Value value;
    int type;
    std::string valueBytes;
  } cases[] = {
      {"tinyint", {"c", WireType::Int1, 1, false}, int64_t{7}, 0x30, bytes({7})},
      {"smallint", {"c", WireType::Int2, 2, false}, int64_t{-2}, 0x34, bytes({0xfe, 0xff})},
      {"int", {"c", WireType::Int4, 4, false}, int64_t{0x01020304}, 0x38, bytes({4, 3, 2, 1})},
      {"real", {"c", WireType::Real, 4, false}, 1.0, 0x3B, bytes({0, 0, 0x80, 0x3f})},
      {"float",
       {"c", WireType::Float8, 8, false},
       1.0,
       0x3E,
       bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"datetime",
       {"c", WireType::DateTime, 8, false},
       DateTime{1, 300},
       0x3D,
       bytes({1, 0, 0, 0, 0x2c, 1, 0, 0})},
      {"smalldatetime",
       {"c", WireType::SmallDateTime, 4, false},
       DateTime{2, 300 * 90},
       0x3A,
       bytes({2, 0, 2, 0})},
  };
  for (const auto& c : cases) {
    auto e = encode(c.col, {c.value});
    ASSERT_EQ(e.size(), 1u) << c.what;
    // Status bit 0x20 marks a nullable column. It must be clear, since the fixed form cannot
    // express NULL.
    EXPECT_EQ(e[0].status & 0x20, 0) << c.what;
    EXPECT_EQ(e[0].type, c.type) << c.what;
    EXPECT_EQ(e[0].sizeBytes, "") << c.what;
    EXPECT_EQ(e[0].value, c.valueBytes) << c.what;
  }
}

TEST(ResultSetEncoder, CharBinaryAndExactNumericsKeepTheirDeclaredForm) {
  // Precision also fills the size field, but the expected size byte follows from the digits:
  // precision 10 gives 6, a sign byte and 5 magnitude bytes.
  auto numeric = [](uint8_t p, uint8_t s, WireType w = WireType::Numeric) {
    Column c{"c", w, p, true};
    c.precision = p;
    c.scale = s;
    return c;
  };
  // CHAR is padded with blanks and BINARY with zero bytes up to the declared size; VARBINARY is
  // not padded. A numeric is a sign byte, 1 for negative, then the scaled integer high byte first:
  // -12.50 at scale 2 is 1250, or 0x04e2, in 5 bytes. The integer 3 at scale 1 becomes 30, and
  // "-0" loses its sign.
  const FormatCase cases[] = {
      {"char padded",
       {"c", WireType::Char, 5, true},
       std::string("ab"),
       0x2F,
       bytes({5}),
       bytes({5, 'a', 'b', ' ', ' ', ' '})},
      {"char empty",
       {"c", WireType::Char, 2, true},
       std::string(),
       0x2F,
       bytes({2}),
       bytes({2, ' ', ' '})},
      {"binary padded with zeros",
       {"c", WireType::Binary, 3, true},
       std::string("\x01"),
       0x2D,
       bytes({3}),
       bytes({3, 1, 0, 0})},
      {"varbinary",
       {"c", WireType::VarBinary, 8, true},
       std::string("\x01\x02"),
       0x25,
       bytes({8}),
       bytes({2, 1, 2})},
      {"varbinary NULL",
       {"c", WireType::VarBinary, 8, true},
       Value(),
       0x25,
       bytes({8}),
       bytes({0})},
      {"numeric(10,2)", numeric(10, 2), Numeric{"-12.50"}, 0x6C, bytes({6, 10, 2}),
       bytes({6, 1, 0, 0, 0, 0x04, 0xe2})},
      {"numeric from an integer", numeric(5, 1), int64_t{3}, 0x6C, bytes({4, 5, 1}),
       bytes({4, 0, 0, 0, 30})},
      {"decimal zero", numeric(3, 0, WireType::Decimal), Numeric{"-0"}, 0x6A, bytes({3, 3, 0}),
       bytes({3, 0, 0, 0})},
      {"numeric NULL", numeric(10, 2), Value(), 0x6C, bytes({6, 10, 2}), bytes({0})},
      // 10^38 - 1: all 16 magnitude bytes.
      {"numeric(38,0)", numeric(38, 0), Numeric{std::string(38, '9')}, 0x6C, bytes({17, 38, 0}),
       bytes({17, 0, 0x4b, 0x3b, 0x4c, 0xa8, 0x5a, 0x86, 0xc4, 0x7a, 0x09, 0x8a, 0x22, 0x3f, 0xff,
              0xff, 0xff, 0xff})},
  };
  for (const auto& c : cases) checkFormat(c);
  // Longer than 255 bytes: the long forms.
  EXPECT_EQ(encode({"c", WireType::Char, 10, true}, {std::string(300, 'x')})[0].type, 0xAF);
  // Long binary data goes out under 0x22, the type byte an Image column has too.
  EXPECT_EQ(encode({"c", WireType::VarBinary, 10, true}, {std::string(300, 'x')})[0].type, 0x22);
  // More digits than the precision holds are refused, never cut.
  EXPECT_THROW(encode(numeric(4, 2), {Numeric{"123.45"}}), EncodeError);
  EXPECT_THROW(encode(numeric(4, 2), {std::string("1.2.3")}), EncodeError);
}

TEST(ResultSetEncoder, TextAndImageCarryATextPointer) {
  auto e = encode({"c", WireType::Image, 0, true}, {std::string("\x01\x02", 2)});
  EXPECT_EQ(e[0].type, 0x22);
  // The 16 is the length of the text pointer; the 24 zero bytes are that pointer and an 8-byte
  // timestamp. A four-byte length, low byte first, then precedes the data.
  std::string expected = bytes({16}) + std::string(24, '\0') + bytes({2, 0, 0, 0, 1, 2});
  EXPECT_EQ(e[0].value, expected);
}

TEST(ResultSetEncoder, FormatFollowsTheValues) {
  // Longer than 255 bytes: LONGCHAR, which the client reads as CHAR as well.
  auto longText = encode({"c", WireType::VarChar, 255, true}, {std::string(300, 'y')});
  EXPECT_EQ(longText[0].type, 0xAF);
  EXPECT_EQ(longText[0].value.size(), 304u);
  // A declared size below the longest value grows to it.
  auto grown = encode({"c", WireType::VarChar, 3, true}, {std::string("abcdef")});
  EXPECT_EQ(grown[0].sizeBytes, bytes({6}));
  // BIT cannot be NULL in TDS 5.0: a 1-byte nullable integer carries it instead.
  auto bits = encode({"c", WireType::Bit, 1, false}, {int64_t{1}, Value()});
  EXPECT_EQ(bits[0].type, 0x26);
  EXPECT_EQ(bits[0].status & 0x20, 0x20);
  // The first byte is the length 1, the second the bit; the NULL row is a lone 0.
  EXPECT_EQ(bits[0].value, bytes({1, 1}));
  EXPECT_EQ(bits[1].value, bytes({0}));
  // A NOT NULL column holding a NULL is still marked nullable.
  auto nulls = encode({"c", WireType::Int4, 4, false}, {Value()});
  EXPECT_EQ(nulls[0].status & 0x20, 0x20);
}

TEST(ResultSetEncoder, ValuesTheTypeCannotCarryAreRefused) {
  // The number tells the kinds of refusal apart: 247 for a number or date out of range, 249 for
  // text that is not a number, 257 for types that do not convert. SMALLDATETIME has two bytes for
  // the day, so 70000 exceeds 65535.
  struct Case {
    const char* what;
    WireType type;
    Value value;
    int number;
  } cases[] = {
      {"int beyond 32 bits", WireType::Int4, int64_t{1} << 40, 247},
      {"negative tinyint", WireType::Int1, int64_t{-1}, 247},
      {"smallint overflow", WireType::Int2, int64_t{40000}, 247},
      {"float beyond int", WireType::Int4, 1e12, 247},
      {"text as int", WireType::Int4, std::string("abc"), 249},
      {"text as float", WireType::Float8, std::string("1.5x"), 249},
      {"int as datetime", WireType::DateTime, int64_t{5}, 257},
      {"datetime as int", WireType::Int4, DateTime{1, 1}, 257},
      {"smalldatetime out of range", WireType::SmallDateTime, DateTime{70000, 0}, 247},
  };
  for (const auto& c : cases) {
    try {
      encode({"c", c.type, 4, true}, {c.value});
      // Reached only when nothing was thrown; without it a wrongly accepted value would pass
      // unnoticed.
      ADD_FAILURE() << c.what << ": encoded";
    } catch (const EncodeError& e) {
      EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.what();
    }
  }
}

TEST(ResultSetEncoder, StreamedRowsKeepTheirFormatAndRefuseWhatItCannotCarry) {
  // Formats from the columns alone: nothing widens, so what does not fit is refused.
  const std::vector<Column> columns{{"v", WireType::VarChar, 3, true},
                                    {"n", WireType::Int4, 4, false},
                                    {"l", WireType::LongChar, 300, true},
                                    {"b", WireType::Bit, 1, false}};
  ResultSetEncoder enc(columns);
  std::string fmt;
  enc.encodeFormat(fmt);
  std::string wide;
  std::vector<size_t> ends;
  // An empty row list offers no value to widen for, so both ways of building the encoder must give
  // the same format.
  ResultSetEncoder(columns, {}).encode(wide, ends);
  EXPECT_EQ(fmt, wide);
  std::string out;
  enc.encodeRow(out, {std::string("abc"), int64_t{7}, std::string(300, 'x'), int64_t{1}});
  // Token, varchar with its length byte, bare INT, LONGCHAR with four length bytes, bare BIT: 314
  // bytes.
  EXPECT_EQ(out.size(), 1 + (1 + 3) + 4 + (4 + 300) + 1u);
  struct Case {
    const char* what;
    Row row;
  } cases[] = {
      {"varchar longer than its size", {std::string("abcd"), int64_t{1}, Value(), int64_t{0}}},
      {"NULL in a fixed form", {Value(), Value(), Value(), int64_t{0}}},
      {"longchar longer than its size", {Value(), int64_t{1}, std::string(301, 'x'), int64_t{0}}},
      {"NULL in a bit", {Value(), int64_t{1}, Value(), Value()}},
  };
  for (const auto& c : cases) {
    std::string row;
    EXPECT_THROW(enc.encodeRow(row, c.row), EncodeError) << c.what;
  }
}

TEST(ResultSetEncoder, RowsLongerThanTheWritersBufferKeepEveryByte) {
  // Rows of a few bytes, of about a kilobyte and of several, around the stack buffer
  // a row is gathered in.
  const std::vector<Column> columns{{"n", WireType::Int4, 4, false},
                                    {"v", WireType::VarChar, 255, true},
                                    {"c", WireType::Char, 200, true},
                                    {"l", WireType::LongChar, 5000, true}};
  ResultSetEncoder enc(columns);
  // Token, INT, VARCHAR, CHAR and the LONGCHAR length take 1 + 4 + 256 + 201 + 4 = 466 bytes, so
  // the rows are 467, 966, 1026, 1566 and 5466 bytes long; 500 and 560 fall either side of 1024.
  for (size_t longLen : {size_t(1), size_t(500), size_t(560), size_t(1100), size_t(5000)}) {
    const std::string v(255, 'v'), l(longLen, 'l');
    std::string out = "before";
    enc.encodeRow(out, {int64_t{0x01020304}, v, std::string("c"), l});
    std::string expected = "before";
    expected += '\xD1';
    expected += std::string("\x04\x03\x02\x01", 4);
    expected += static_cast<char>(255) + v;
    expected += static_cast<char>(200) + std::string("c") + std::string(199, ' ');
    const uint32_t n = static_cast<uint32_t>(longLen);
    // Low byte first: 5000 is 0x1388 and gives 88 13 00 00.
    for (int i = 0; i < 4; ++i) expected += static_cast<char>((n >> (8 * i)) & 0xff);
    expected += l;
    EXPECT_EQ(out, expected) << longLen;
  }
}

}  // namespace
}  // namespace dbs::tds
