#include <gtest/gtest.h>

#include "BulkRowDecoder.h"
#include "EncodeError.h"
#include "WireBytes.h"

namespace dbs::tds {
namespace {

Column col(const char* name, WireType type, uint32_t size, bool nullable) {
  return Column{name, type, size, nullable};
}

// A row as FreeTDS sends it: 2-byte length, then <variable count> <row number>
// <fixed part> [<length16> <variable part> <entries> <adjust> <offsets, last first>].
const std::vector<Column> COLUMNS = {
    col("i", WireType::Int4, 4, false), col("c", WireType::Char, 3, false),
    col("v", WireType::VarChar, 10, true), col("n", WireType::Int2, 2, true)};

TEST(BulkRowDecoder, FixedThenVariableColumnsAndTrailingNulls) {
  // Row 1: i=7, c='ab ', v='xyz', n=-2. Row 2: i=1, c='abc', v and n NULL (not sent).
  std::string row1 =
      bytes({2, 0, 7, 0, 0, 0, 'a', 'b', ' ', 20, 0, 'x', 'y', 'z', 0xfe, 0xff, 3, 16, 14, 11});
  std::string row2 = bytes({0, 0, 1, 0, 0, 0, 'a', 'b', 'c'});
  std::string message = bytes({static_cast<int>(row1.size()), 0}) + row1 +
                        bytes({static_cast<int>(row2.size()), 0}) + row2;
  std::vector<Row> rows = BulkRowDecoder(COLUMNS).decode(message);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(rows[0][0]), 7);
  EXPECT_EQ(std::get<std::string>(rows[0][1]), "ab ");
  EXPECT_EQ(std::get<std::string>(rows[0][2]), "xyz");
  EXPECT_EQ(std::get<int64_t>(rows[0][3]), -2);
  EXPECT_EQ(std::get<std::string>(rows[1][1]), "abc");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][2]));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][3]));

  // Every cut of the message, and every corrupted byte, is decoded or refused
  // with an error: never read out of bounds.
  for (size_t n = 0; n < message.size(); ++n) {
    try {
      BulkRowDecoder(COLUMNS).decode(message.substr(0, n));
    } catch (const EncodeError&) {
    }
    for (int v : {0, 1, 0x7f, 0xff}) {
      std::string bad = message;
      bad[n] = static_cast<char>(v);
      try {
        BulkRowDecoder(COLUMNS).decode(bad);
      } catch (const EncodeError&) {
      }
    }
  }
}

TEST(BulkRowDecoder, OffsetsBeyond255UseTheAdjustTable) {
  const std::vector<Column> cols = {col("a", WireType::VarChar, 250, true),
                                    col("b", WireType::VarChar, 250, true)};
  // Variable data from offset 4: a is 250 bytes (4..253), b 100 bytes (254..353);
  // the count byte is at 354, one adjust entry (offsets below 256: two, plus one).
  std::string rec = bytes({2, 0, 0, 0});
  rec += std::string(250, 'a') + std::string(100, 'b');
  rec += bytes({3, 3, 354 & 0xff, 254, 4});
  rec[2] = static_cast<char>(rec.size() & 0xff);
  rec[3] = static_cast<char>(rec.size() >> 8);
  std::string message =
      bytes({static_cast<int>(rec.size() & 0xff), static_cast<int>(rec.size() >> 8)}) + rec;
  std::vector<Row> rows = BulkRowDecoder(cols).decode(message);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0][0]), std::string(250, 'a'));
  EXPECT_EQ(std::get<std::string>(rows[0][1]), std::string(100, 'b'));
}

}  // namespace
}  // namespace dbs::tds
