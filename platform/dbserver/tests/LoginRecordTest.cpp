/*
 * Checks the parsing of the fixed-layout login record that a client sends first. A helper builds
 * one complete record, which is parsed as it stands, then with damaged lengths and digits; a
 * record that is too short is tried as well. Damaged fields are cut or emptied, while a record too
 * short for the layout is refused with an exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "LoginRecord.h"

namespace dbs::tds {
namespace {

std::string record() {
  std::string r(568, '\0');
  // A text field is a fixed area followed by one byte with the length used: put(31, "user1") fills
  // 31 to 35 and stores 5 at 61. The value must not be longer than the width.
  auto put = [&r](size_t off, const std::string& v, size_t width = 30) {
    r.replace(off, v.size(), v);
    r[off + width] = static_cast<char>(v.size());
  };
  put(0, "host1");
  put(31, "user1");
  put(62, "pass word");
  put(93, "4711");
  put(140, "app1");
  put(171, "TESTSRV");
  r[458] = 5;
  put(462, "DB-Library", 10);
  put(480, "us_english");
  put(525, "utf8");
  put(557, "2048", 6);
  // The capabilities follow the 568 fixed bytes: a type byte, the length 6 with its low byte
  // first, then six bytes. The explicit 9 is needed because the literal contains a zero byte.
  r += std::string("\xE2\x06\x00\x01\x02\xAA\x02\x01\xBB", 9);
  return r;
}

TEST(LoginRecord, FieldsComeFromTheirOffsets) {
  LoginRecord r = parseLoginRecord(record());
  EXPECT_EQ(r.host, "host1");
  EXPECT_EQ(r.user, "user1");
  EXPECT_EQ(r.password, "pass word");
  EXPECT_EQ(r.hostProcess, "4711");
  EXPECT_EQ(r.application, "app1");
  EXPECT_EQ(r.serverName, "TESTSRV");
  EXPECT_EQ(r.tdsMajor, 5);
  EXPECT_EQ(r.library, "DB-Library");
  EXPECT_EQ(r.language, "us_english");
  EXPECT_EQ(r.charset, "utf8");
  EXPECT_EQ(r.packetSize, 2048u);
  EXPECT_EQ(r.capabilities, std::string("\xE2\x06\x00\x01\x02\xAA\x02\x01\xBB", 9));
}

TEST(LoginRecord, HostileLengthsStayInsideTheirFields) {
  std::string r = record();
  // The claimed length of 200 is cut to the field's 30 bytes, so the fields after it cannot leak
  // into the user name.
  r[61] = static_cast<char>(200);    // user length beyond the field
  r[569] = static_cast<char>(0xff);  // capability length beyond the record
  // The length byte at 563 still says 4, so the parser sees "9x99", which is no number and gives
  // 0.
  r.replace(557, 4, "9x99");
  LoginRecord p = parseLoginRecord(r);
  EXPECT_EQ(p.user.size(), 30u);
  EXPECT_TRUE(p.capabilities.empty());
  EXPECT_EQ(p.packetSize, 0u);
}

TEST(LoginRecord, TooShortIsRefused) {
  EXPECT_THROW(parseLoginRecord(std::string(100, 'x')), std::invalid_argument);
}

}  // namespace
}  // namespace dbs::tds
