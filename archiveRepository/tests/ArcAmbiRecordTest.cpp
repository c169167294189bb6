// The ambient records' encodings, insert texts and the repository's time scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ArcMeteo.h"
#include "ArcSeeing.h"
#include "ArcTime.h"

namespace {

// Pins the time zone to UTC, because stringToUnixTime() uses mktime() and the expected numbers
// would otherwise shift with the machine's zone.
class UtcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// A bare date means midnight, and the fraction of a second is cut off: 12:30:45.123 lies 45045
// seconds after the 2008-01-01 entry.
TEST_F(UtcTest, DatesConvertToTheNegatedSecondsSince1980) {
  struct Case {
    const char* text;
    long expected;
  } cases[] = {
      {"1980-01-01T00:00:10", -10},
      {"1980-01-01", 0},  // the epoch itself reads as "no time stamp"
      {"1979-12-31T23:59:00", 60},
      {"2008-01-01", 315532800L - 1199145600L},
      {"2008-01-01T00:00:00", 315532800L - 1199145600L},
      {"2008-01-01T12:30:45.123", 315532800L - 1199190645L},
      {"not a date", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(stringToUnixTime80(c.text), c.expected) << c.text;
}

TEST(ArcTime, ModifiedJulianDatesNeedNoTimeZone) {
  EXPECT_EQ(MjdToUnixTime80(44239.0), 0);
  EXPECT_EQ(MjdToUnixTime80(44240.0), -86400);
  EXPECT_EQ(MjdToUnixTime80(44239.5), -43200);
  // 54466 is 2008-01-01: 10227 days after 44239, or 883612800 seconds.
  EXPECT_EQ(MjdToUnixTime80(54466.0), 315532800L - 1199145600L);
}

TEST(ArcSeeing, SettersApplyTheFixedPointEncoding) {
  ArcSeeing s;
  s.AMBI_FWHM(0.85);
  s.AMBI_DIMM_RA(10.0);
  s.AMBI_DIMM_DEC(-29.25);
  s.AMBI_TAU(0.0025);
  s.AMBI_RFL(0.5);
  s.AMBI_DIMM_AIRMASS(1.005);
  s.AMBI_INTERVAL(2.5);  // ties go to even
  // One case per factor in use: 100 for the width, 3600000 for the angles, 1000000, 100000 and 1.
  EXPECT_EQ(s.fwhm_, 85);
  EXPECT_EQ(s.ra_, 36000000);
  EXPECT_EQ(s.dec_, -105300000);
  EXPECT_EQ(s.tau_, 2500);
  EXPECT_EQ(s.rfl_, 50000);
  EXPECT_EQ(s.interval_, 2);
}

TEST(ArcSeeing, OnlySetFieldsEnterTheInsertText) {
  ArcSeeing s;
  EXPECT_EQ(s.date_, 0);
  // This is the UNSET mark, which must not show up in the insert text.
  EXPECT_EQ(s.tet_, -2147483647);
  s.date_ = -900000000;
  s.AMBI_FWHM(0.85);
  EXPECT_EQ(s.getSQLInsertData(), "(start_date, fwhm) VALUES (-900000000, 85)");
  s.AMBI_TET(1.5);
  // Set last but listed before fwhm, as the column order does not follow the calls.
  s.AMBI_INTERVAL(60);
  EXPECT_EQ(s.getSQLInsertData(),
            "(start_date, interval, fwhm, tet) VALUES (-900000000, 60, 85, 150)");
}

TEST(ArcMeteo, EncodesAndListsFieldsInTableOrder) {
  ArcMeteo m;
  m.date_ = -5;
  EXPECT_EQ(m.getSQLInsertData(), "(start_date) VALUES (-5)");
  // The setters run out of table order on purpose; the expected text starts with t1 and ends with
  // dul2.
  m.AMBI_DUSTL2(7);
  m.AMBI_TEMP1(12.345);
  m.AMBI_RHUM1(45.6);
  m.AMBI_PRES(743.21);
  m.AMBI_WIND_SPEEDW(-0.125);  // -12.5 rounds to even
  m.AMBI_WIND_DIR2(359.5);
  EXPECT_EQ(m.getSQLInsertData(),
            "(start_date, t1, rh1, pr, wd2, wsw, dul2) VALUES (-5, 1234, 46, 74321, 360, -12, 7)");
}

}  // namespace
