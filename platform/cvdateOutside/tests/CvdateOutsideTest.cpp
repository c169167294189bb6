// The astronomy library's outside units: civil time against the C library's UTC
// calendar, the class table against <cctype>, the scanners, buffers, error handler
// and integer picture editor.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "LibraryCalls.h"
#include "astroExtern.h"
#include "cvdateOutside.h"
#include "tcExtern.h"

namespace {

// Each time is converted to a record, compared field by field with gmtime_r, and converted back.
TEST(CivilTime, RecordsMatchTheCLibraryInUniversalTime) {
  // 951782400 is 29 February 2000 and 951868800 the day after. The quotient, -2911118400, is the
  // one value below the 32-bit range, so it takes the refusal branch further down.
  for (long t : {0L, 1L, 86399L, 951782400L, 951868800L, 2147483647L, -1L, -2147483648L,
                 -11644473600L / 4, 1700000000L}) {
    const time_t tt = static_cast<time_t>(t);
    struct tm expected {};
    ASSERT_NE(nullptr, gmtime_r(&tt, &expected));
    struct tm T {};
    ASSERT_EQ(0, tr_itm(t, &T));
    // The C library counts tm_year from 1900, while these records hold the full year.
    EXPECT_EQ(expected.tm_year + 1900, T.tm_year) << t;
    EXPECT_EQ(expected.tm_mon, T.tm_mon) << t;
    EXPECT_EQ(expected.tm_mday, T.tm_mday) << t;
    EXPECT_EQ(expected.tm_hour, T.tm_hour) << t;
    EXPECT_EQ(expected.tm_min, T.tm_min) << t;
    EXPECT_EQ(expected.tm_sec, T.tm_sec) << t;
    EXPECT_EQ(expected.tm_wday, T.tm_wday) << t;
    EXPECT_EQ(expected.tm_yday, T.tm_yday) << t;
    // The starting value shows whether tr_tmi wrote its output: it must still be there after a
    // refusal.
    long back = 12345;
    const bool in32Bits = t >= -2147483648L && t <= 2147483647L;
    ASSERT_EQ(in32Bits ? 0 : -1, tr_tmi(&T, &back)) << t;
    EXPECT_EQ(in32Bits ? t : 12345, back);
  }
}

// Day 0 of March stands for the last day of February, which tests the leap-year rule for 2024,
// 1900 and 2000. Month 25 of 2010 carries two years and leaves month 1, and month -1 borrows
// December from the year before. One second before the start of year 0 must borrow through every
// field.
TEST(CivilTime, NormalisationCarriesEveryField) {
  struct Case {
    int y, mon, d, h, mi, s;  // given
    int ey, emon, ed, eh, emi, es;
  } cases[] = {
      {2000, 0, 1, 12, 0, 3599, 2000, 0, 1, 12, 59, 59},
      {2024, 11, 31, 25, 0, 0, 2025, 0, 1, 1, 0, 0},
      {2023, -1, 12, 0, 0, 0, 2022, 11, 12, 0, 0, 0},
      {2024, 2, 0, 0, 0, 0, 2024, 1, 29, 0, 0, 0},  // leap year
      {1900, 2, 0, 0, 0, 0, 1900, 1, 28, 0, 0, 0},  // not a leap year
      {2000, 2, 0, 0, 0, 0, 2000, 1, 29, 0, 0, 0},  // a leap year
      {0, 0, 1, 0, 0, -1, -1, 11, 31, 23, 59, 59},  // into 2 BC
      {-4713, 10, 24, 12, 0, 0, -4713, 10, 24, 12, 0, 0},
      {2010, 25, 1, 0, 0, 0, 2012, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    struct tm T {};
    T.tm_year = c.y;
    T.tm_mon = c.mon;
    T.tm_mday = c.d;
    T.tm_hour = c.h;
    T.tm_min = c.mi;
    T.tm_sec = c.s;
    ASSERT_EQ(0, tr_tm(&T));
    // Labels a failed expectation with the input that caused it.
    const std::string given = std::to_string(c.y) + "/" + std::to_string(c.mon) + "/" +
                              std::to_string(c.d) + " " + std::to_string(c.s);
    EXPECT_EQ(c.ey, T.tm_year) << given;
    EXPECT_EQ(c.emon, T.tm_mon) << given;
    EXPECT_EQ(c.ed, T.tm_mday) << given;
    EXPECT_EQ(c.eh, T.tm_hour) << given;
    EXPECT_EQ(c.emi, T.tm_min) << given;
    EXPECT_EQ(c.es, T.tm_sec) << given;
  }
}

// 03:14:07 on 19 January 2038 is second 2147483647, the last one accepted. The test starts one
// second later, where the call must fail and leave t at 42, then steps back.
TEST(CivilTime, OutsideThe32BitRangeIsRefused) {
  struct tm T {};
  T.tm_year = 2038;
  T.tm_mon = 0;
  T.tm_mday = 19;
  T.tm_hour = 3;
  T.tm_min = 14;
  T.tm_sec = 8;
  long t = 42;
  EXPECT_EQ(-1, tr_tmi(&T, &t));
  EXPECT_EQ(42, t);
  T.tm_sec = 7;
  EXPECT_EQ(0, tr_tmi(&T, &t));
  EXPECT_EQ(2147483647L, t);
}

// Reading the system time before and after brackets the library's answer without assuming that the
// second stays the same.
TEST(Clock, FollowsTheSystemUnlessFixed) {
  const long before = static_cast<long>(std::time(nullptr));
  const long now = oshtime();
  EXPECT_LE(before, now);
  EXPECT_LE(now, static_cast<long>(std::time(nullptr)));
  {
    // The inner block limits the life of the fixed clock; the last expectation needs the system
    // time to be back once the block has ended.
    testsupport::FixedClock clock(946728000);
    EXPECT_EQ(946728000, oshtime());
  }
  EXPECT_GE(oshtime(), before);
}

TEST(CharacterClasses, TableAgreesWithTheCLocale) {
  for (int c = 0; c < 256; ++c) {
    int expected = 0;
    // Codes from 128 on must have no class. Below that, a later match would replace an earlier
    // one, which is harmless because these five classes do not overlap in the C locale.
    if (c < 128) {
      if (std::isupper(c)) expected = 1;
      if (std::islower(c)) expected = 2;
      if (std::isdigit(c)) expected = 4;
      if (std::isspace(c)) expected = 8;
      if (std::ispunct(c)) expected = 16;
    }
    EXPECT_EQ(expected, main_ascii[c]) << c;
  }
}

TEST(Scanners, SpanSkipFillCompareAndCopy) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>("  ,;12ab");
  // Two blanks and two punctuation characters match the combined mask, and the digit "1" ends the
  // span.
  EXPECT_EQ(4, oscspan(text, 8, 8 | 16, main_ascii));
  EXPECT_EQ(2, oscspan(text, 2, 8 | 16, main_ascii));  // bounded by the length
  // The scan counts leading characters only, so the digits further on do not matter.
  EXPECT_EQ(0, oscspan(text, 8, 4, main_ascii));
  EXPECT_EQ(2, oscskip(text, 8, ' '));
  EXPECT_EQ(1, oscskip(text, 1, ' '));

  // The text and its zero fill the array exactly, so the string comparisons below also show that
  // bytes behind the written part are kept.
  char buffer[8] = "abcdefg";
  EXPECT_EQ(3, oscfill(buffer, 3, '*'));
  EXPECT_STREQ("***defg", buffer);
  EXPECT_EQ(0, osccomp("Jan", "Janvier", 3));
  EXPECT_NE(0, osccomp("jan", "Jan", 3));  // letter case counts
  EXPECT_EQ(4, oscopy(buffer, "wxyz", 4));
  EXPECT_STREQ("wxyzefg", buffer);
  // The copy stops before the tab and returns 2; the next call finds no tab and copies all five
  // characters.
  EXPECT_EQ(2, oscopuc(buffer, "12\t34", 5, '\t'));
  EXPECT_EQ(5, oscopuc(buffer, "12345", 5, '\t'));
  EXPECT_STREQ("12345fg", buffer);
}

// The growth counter is process-wide, so the test compares against its value at the start.
TEST(BufferGrowth, GrowsOnlyWhenAskedForMoreAndKeepsTheContent) {
  const long growths = cvdateOutsideBufferGrowths();
  char* buf = osmmexp(nullptr, 4);
  ASSERT_NE(nullptr, buf);
  std::memcpy(buf, "abc", 4);
  // The capacity is 4, so a request for 2 returns the same pointer and adds no growth.
  EXPECT_EQ(buf, osmmexp(buf, 2));
  EXPECT_EQ(growths + 1, cvdateOutsideBufferGrowths());
  // The block may move here, so the returned pointer replaces the old one.
  buf = osmmexp(buf, 4096);
  ASSERT_NE(nullptr, buf);
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ(growths + 2, cvdateOutsideBufferGrowths());
}

TEST(ErrorHandler, TextsReachTheSinkWhole) {
  testsupport::LibraryCalls& calls = testsupport::libraryCalls();
  // Reports recorded earlier would upset the count and the indexes below.
  calls.clear();
  EXPECT_EQ(0, eh_put1("Digit? 1^x^"));
  // Only the first 4 bytes are passed on, so "ef" must not appear.
  EXPECT_EQ(0, eh_ed_str2("Truncated: ", "abcdef", 4));
  ASSERT_EQ(2u, calls.reports().size());
  EXPECT_EQ("Digit? 1^x^", calls.reports()[0]);
  EXPECT_EQ("Truncated: abcd", calls.reports()[1]);
}

// A null sink brings back the standard error output, which the pattern then matches as one whole
// line.
TEST(ErrorHandlerDefault, WritesEachTextAsALineOnStandardError) {
  // In a process of its own, without the tests' recording.
  EXPECT_EXIT(
      {
        cvdateOutsideSetReportSink(nullptr, nullptr);
        eh_ed_str2("Truncated: ", "abc", 3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^Truncated: abc\n$");
}

// A sign character counts as a digit position and the sign of n is dropped, so "-99" with -5 gives
// "005". In the picture with the escaped 9, that 9 is copied as text and only the last one takes
// the value. The longest picture has more positions than a long has digits and must be padded with
// zeros.
TEST(IntegerPicture, DigitPositionsTakeTheValueFromTheRight) {
  struct Case {
    const char* pic;
    long n;
    const char* out;
  } cases[] = {
      {"999", 42, "042"},
      {"99", 1234, "34"},
      {"-99", -5, "005"},
      {"\\$99", 3, "$03"},
      {"99.9", 123, "12.3"},
      {"E99", 7, "E07"},
      {"\\9x9", 5, "9x5"},
      {"", 5, ""},
      {"9999999999999999999999", 9, "0000000000000000000009"},
  };
  for (const Case& c : cases) {
    char out[64];
    // The filler makes a stray terminator visible: the byte behind the n written ones must still
    // be "#".
    std::memset(out, '#', sizeof out);
    const int n = ed_pic(out, c.pic, c.n);
    EXPECT_EQ(std::string(c.out), std::string(out, static_cast<size_t>(n))) << c.pic;
    EXPECT_EQ('#', out[n]) << "no terminator after " << c.pic;
  }
}

// pm_iexit must return its second argument unchanged, so 17 comes back and not 31.
TEST(TraceMonitor, ExitPassesTheValueOn) {
  EXPECT_EQ(0, pm_enter(31, "+ed_tab"));
  EXPECT_EQ(17, pm_iexit(31, 17));
}

}  // namespace
