// The date-time literal forms clients write, how they are stored and compared.
#include "DateTimeText.h"
#include "EngineFixture.h"

namespace dbs {

TEST(DateTimeText, LiteralForms) {
  struct Case {
    const char* literal;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"2009-03-02 00:00:05.007", "2009-03-02 00:00:05.007"},
      {"2009-03-02T00:00:05.007", "2009-03-02 00:00:05.007"},
      {"2009-03-02", "2009-03-02 00:00:00.000"},
      {"2009-03-02 10:00", "2009-03-02 10:00:00.000"},
      {"12:00:05:007 3/2/2009", "2009-03-02 12:00:05.007"},  // HH:MM:SS:mmm MM/DD/YYYY, unpadded
      {"09:01:02:030 11/25/2024", "2024-11-25 09:01:02.030"},
      {"14:05:33 12/19/24", "2024-12-19 14:05:33.000"},
      {"12/19/24 14:05:33", "2024-12-19 14:05:33.000"},  // %x then the time: 00-49 -> 20xx
      {"12/19/75 14:05:33", "1975-12-19 14:05:33.000"},  // 50-99 -> 19xx
      {"12/19/2024 14:05:33", "2024-12-19 14:05:33.000"},
      {"Mar  2 2009 12:00:05:007AM", "2009-03-02 00:00:05.007"},
      {"Mar 2 2009 1:30PM", "2009-03-02 13:30:00.000"},
      {"Mar 2 2009 12:00PM", "2009-03-02 12:00:00.000"},
      {"March 2, 2009", "2009-03-02 00:00:00.000"},
      {"2 Mar 2009 10AM", "2009-03-02 10:00:00.000"},
      {"20090302", "2009-03-02 00:00:00.000"},
      {"20090302 23:59:59.999",
       "2009-03-03 00:00:00.000"},  // 1/300 s rounding carries into the next day
      {"2009-03-02 10:00:00.005",
       "2009-03-02 10:00:00.007"},  // ms are kept as the 1/300 s the wire carries
      {"2009-03-02 10:00:00.5", "2009-03-02 10:00:00.500"},
      {"2009/03/02 10:00:00", "2009-03-02 10:00:00.000"},
      {"", "1900-01-01 00:00:00.000"},
      {"garbage", nullptr},
      {"2009-02-30", nullptr},
      {"13/01/2009", nullptr},
      {"25:00 1/1/2009", nullptr},
      {"1/1/1700", nullptr},
  };
  for (const auto& c : cases) {
    // Milliseconds pass through 1/300 s ticks: .005 s is 1.5 ticks, which round up to 2 and are
    // written as .007, and .999 s is 299.7 ticks, which round to 300, a full second.
    auto v = DateTimeText::toStored(c.literal, DateOrder::MDY, false);
    if (c.stored) {
      // Asserted, since reading an empty optional on the next line would be undefined.
      ASSERT_TRUE(v) << c.literal;
      EXPECT_EQ(*v, c.stored) << c.literal;
    } else {
      EXPECT_FALSE(v) << c.literal << " gave " << *v;
    }
  }
  // The month-first order above refuses this literal because there is no month 13; day-first makes
  // it 13 January.
  EXPECT_EQ(*DateTimeText::toStored("13/01/2009", DateOrder::DMY, false),
            "2009-01-13 00:00:00.000");
  // With the last argument true the value is rounded to the minute, and 30 seconds go up.
  EXPECT_EQ(*DateTimeText::toStored("2009-03-02 10:29:30", DateOrder::MDY, true),
            "2009-03-02 10:30:00.000");
  // A smalldatetime ends in June 2079, so this date is refused although a datetime could hold it.
  EXPECT_FALSE(DateTimeText::toStored("2080-01-01", DateOrder::MDY, true));
}

TEST(DateTimeText, WireForm) {
  auto v = DateTimeText::fromStored("2009-03-02 00:00:05.007");
  ASSERT_TRUE(v);
  DateTime w = DateTimeText::toWire(*v);
  // Days since 1900-01-01: 109 years with 27 leap days make 39812, and 2 March is 60 days further
  // on.
  EXPECT_EQ(w.days, 39872);
  EXPECT_EQ(w.ticks, 1502u);  // 5.007 s in 1/300 s
  // Days before the base date are negative, and the late hour does not pull the day towards 0.
  EXPECT_EQ(DateTimeText::toWire(*DateTimeText::fromStored("1899-12-31 23:59:59.997")).days, -1);
  // Style 109 writes seconds and milliseconds, style 0 stops at the minute; both show midnight as
  // hour 12 AM.
  EXPECT_EQ(*DateTimeText::format(*v, 109), "Mar  2 2009 12:00:05:007AM");
  EXPECT_EQ(*DateTimeText::format(*v, 0), "Mar  2 2009 12:00AM");
}

TEST_F(EngineTest, DateTimeLiteralsAreStoredSortablyAndCompared) {
  ok("create table ev (n int not null, at datetime null)");
  ok("insert ev values (1, '12:00:05:007 3/2/2009')");
  ok("insert ev values (2, 'Mar  2 2009 11:00AM')");
  ok("insert ev values (3, '03/02/09 13:00:00')");
  ok("insert ev (n, at) select 4, '20090301'");
  ok("update ev set at = '2009-03-03T00:00:00' where n = 4");
  EXPECT_EQ(one("select count(*) from ev where at = '2009-03-02 12:00:05.007'"), "1");
  // Row 1 is 55 seconds too early at 12:00:05 and row 2 is at 11:00, which leaves row 3 at 13:00.
  EXPECT_EQ(one("select n from ev where at > 'Mar 2 2009 12:01PM' and at < '2009-03-02T14:00'"),
            "3");
  // The literal is converted on the left side too, and a date alone means midnight, which the
  // update gave row 4.
  EXPECT_EQ(one("select n from ev where '2009-03-03' = at"), "4");
  std::vector<std::string> order = rows("select n from ev order by at");
  // The times are 11:00, 12:00:05 and 13:00 on 2 March, then midnight of the 3rd.
  EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "3", "4"}));
  std::string text;
  EXPECT_EQ(error("insert ev values (5, '2009-13-01')", &text), 249);
  EXPECT_NE(text.find("'2009-13-01'"), std::string::npos);
  EXPECT_EQ(error("select n from ev where at > 'yesterday'"), 249);
  EXPECT_EQ(error("update ev set at = 'soon'"), 249);
  ok("set dateformat dmy");
  // Now 02/03 is 2 March, the date of row 3; month-first it would be 3 February and match nothing.
  EXPECT_EQ(one("select n from ev where at = '02/03/2009 13:00'"), "3");
}

}  // namespace dbs
