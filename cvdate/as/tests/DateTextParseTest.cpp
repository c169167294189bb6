// Free-form date texts into civil records and Unix time.
#include "dateTextParse.h"
#include "LibraryCalls.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>

#include "CivilFields.h"

namespace {

using cvdatetest::civilFields;

// The expected result is the count of fields found, or a negative code on failure. y is the full
// year, not years since 1900, and mon counts from 0, so March 2024 is 2024 and 2.
struct Case {
  const char *text;
  int result;
  int y, mon, d, h, mi, s;
};

TEST(DateTextParse, FieldsTable) {
  const Case cases[] = {
      {"2024-03-15 12:30:45", 6, 2024, 2, 15, 12, 30, 45},
      {"15 Mar 2024", 3, 2024, 2, 15, 0, 0, 0},
      {"15/03/2024", 3, 2024, 2, 15, 0, 0, 0},
      {"15 Mars 2024", 3, 2024, 2, 15, 0, 0, 0},
      {"  15/03/2024 6:00  ", 5, 2024, 2, 15, 6, 0, 0},
      {"5 Mai 1999 10", 4, 1999, 4, 5, 10, 0, 0},
      {"1 Jui 2001", 3, 2001, 5, 1, 0, 0, 0},
      {"Okt 3 2010", 3, 2010, 9, 3, 0, 0, 0},
      {"2024-12-31 25", 4, 2025, 0, 1, 1, 0, 0},          // hour 25 carried over
      {"12 xyz 2024", 3, 2023, 11, 12, 0, 0, 0},          // month -1 normalised back
      {"2024 Mar 15 Monday 8", 4, 2024, 2, 15, 8, 0, 0},  // later words passed over
  };
  for (const Case &c : cases) {
    // A fresh zeroed record for each case keeps fields of the previous text from satisfying this
    // one.
    struct tm T {};
    int r = tr_atm(c.text, static_cast<int>(std::strlen(c.text)), &T);
    EXPECT_EQ(r, c.result) << c.text;
    EXPECT_EQ(civilFields(T), civilFields(c.y, c.mon, c.d, c.h, c.mi, c.s)) << c.text;
  }
}

TEST(DateTextParse, InvalidTexts) {
  // One text for each way to fail: a seventh number, a control character, the delete character,
  // and a word with no number at all.
  for (const char *text : {"1 2 3 4 5 6 7", "15 Mar 2024 \x01", "15 Mar 2024\x7f", "Monday"}) {
    struct tm T {};
    EXPECT_EQ(tr_atm(text, static_cast<int>(std::strlen(text)), &T), -1) << text;
  }
}

TEST(DateTextParse, BlankAndSeparatorsGiveNow) {
  testsupport::FixedClock clock(946728000);  // 2000-01-01 12:00:00
  struct tm T {};
  EXPECT_EQ(tr_atm("   ", 3, &T), 0);
  EXPECT_EQ(T.tm_year, 2000);
  EXPECT_EQ(T.tm_hour, 12);
  // Cleared so that the year found below must have been filled in again by the second call.
  T = {};
  // Separators without a number return -2, unlike blanks, yet the record still receives the
  // current date.
  EXPECT_EQ(tr_atm("--/", 3, &T), -2);
  EXPECT_EQ(T.tm_year, 2000);
  EXPECT_EQ(T.tm_mday, 1);
  // The length bounds the text: nothing after it is read.
  EXPECT_EQ(tr_atm("   2024", 3, &T), 0);
}

TEST(DateTextParse, UnixTime) {
  testsupport::FixedClock clock(1234567);
  long t = 0;
  // With length 0 the text counts as blank whatever it holds, so the result is the current time.
  EXPECT_EQ(tr_at("anything", 0, &t), 0);
  EXPECT_EQ(t, 1234567);
  EXPECT_EQ(tr_at("  ", 2, &t), 0);
  EXPECT_EQ(t, 1234567);
  // The two-digit year 99 is taken as 1999, and the three date fields alone give midnight.
  EXPECT_EQ(tr_at("99-12-31", 8, &t), 3);
  EXPECT_EQ(t, 946598400);  // 1999-12-31 00:00 UTC
  EXPECT_EQ(tr_at("1970-01-02 0:0:1", 16, &t), 6);
  EXPECT_EQ(t, 86401);
  // This date lies about 3.25e10 seconds after 1970, beyond a signed 32-bit count, so the
  // conversion must fail although the text itself is well formed.
  std::string far = "3000-01-01";
  EXPECT_EQ(tr_at(far.data(), static_cast<int>(far.size()), &t), -1);
}

}  // namespace
