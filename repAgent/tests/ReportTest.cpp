// The report task's time arithmetic and the report text, without a database.
#include <gtest/gtest.h>

#include "RepGenTask.h"
#include "Report.h"
#include "TolmarEx.h"

namespace {

const std::string EQ(75, '=');
const std::string DASH(75, '-');

TEST(ReportTime, SettingsAndPausesAsATable) {
  struct Case {
    const char* value;
    bool daily;
    long cfg;
    long now;  // time of day, for the pause
    long pause;
  };
  // A colon makes the value a time of day, anything else a period in seconds. "7:5" gives 7 * 3600
  // + 5 * 60 = 25500, and at 3600 the pause is 21900. Once the time has passed, a day is added:
  // 9000 - 86340 + 86400 = 9060. At equality the pause is a full day, so a cycle does not repeat
  // within its own minute.
  const std::vector<Case> cases = {
      {"02:30", true, 9000, 9000, 86400},       // cycle starting in the report minute (02:30:40)
      {"02:30", true, 9000, 8940, 60},          // at 02:29:59, read as 02:29
      {"02:30", true, 9000, 0, 9000},           // midnight
      {"02:30", true, 9000, 86340, 9060},       // 23:59
      {"7:5", true, 25500, 3600, 21900},        // 07:05
      {"07:05:30", true, 25500, 25500, 86400},  // the seconds are ignored
      {"3600", false, 3600, 12345, 3600},       // a period
      {"0", false, 0, 12345, 0},
      {" 60s", false, 60, 0, 60},
      {"hourly", false, 0, 0, 0},  // no digits: a period of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Both outputs start with values no case expects, so a result that is not written shows up.
    bool daily = !c.daily;
    long cfg = -1;
    RepGenTask::getReportTimeSecs_(c.value, daily, cfg);
    EXPECT_EQ(c.daily, daily);
    EXPECT_EQ(c.cfg, cfg);
    EXPECT_EQ(c.pause, RepGenTask::pauseSecs(daily, cfg, c.now));
  }
}

TEST(ReportTime, ValuesThatCannotBeATimeAreRefused) {
  // The empty value is refused before any parsing; the other two contain a colon and fail in the
  // time conversion. A word without digits is no error but a period of 0, as the table above
  // shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "RepGenTask::getReportTimeSecs_(): Illegal value specified for report-time: "},
      {"12:", "RepGenTask::time2Secs_(): Illegaltime referece encountered: 12:"},
      {":", "RepGenTask::time2Secs_(): Illegaltime referece encountered: :"},
  };
  for (const auto& c : cases) {
    bool daily = false;
    long cfg = 0;
    try {
      RepGenTask::getReportTimeSecs_(c.first, daily, cfg);
      // Reached only if no exception came. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted " << c.first;
    } catch (const TolmarEx& e) {
      EXPECT_EQ(c.second, e.msg_);
    }
  }
}

TEST(ReportTime, TheTimeOfDayComesWithMinuteResolution) {
  const long now = RepGenTask::timeNowSecs_();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400);
  // The pause relies on this: read as 02:30, a start at 02:30:40 equals the configured time and
  // waits for the next day.
  EXPECT_EQ(0, now % 60);
}

TEST(ReportText, HeaderEntriesAndFooterLineByLine) {
  Report report("REPLICATION REPORT", "REP_AGENT_MU_FC");
  report.setSummary("Successful: 1/Failed: 1");
  report.addReportEntry("FAILURE: D/E/2. Error: boom");
  report.addReportEntry("SUCCESS: F");
  std::string text;
  // The date is passed in, so the whole text can be compared exactly. Entries keep the order in
  // which they were added.
  report.generateReport(text, "2009-03-02T12:34:56.000001");
  EXPECT_EQ(EQ + "\nREPLICATION REPORT\n" + DASH +
                "\nDate:    2009-03-02T12:34:56.000001\nContext: REP_AGENT_MU_FC\nSummary: "
                "Successful: 1/Failed: "
                "1\n" +
                DASH + "\nReport Entries:\n\nFAILURE: D/E/2. Error: boom\nSUCCESS: F\n" + EQ +
                "\n\n",
            text);

  Report empty("T", "C");
  empty.setSummary("Successful: 0/Failed: 0");
  // The string still holds the first report, so the comparison also shows that its content is
  // replaced and not extended.
  empty.generateReport(text, "D");
  EXPECT_EQ(EQ + "\nT\n" + DASH + "\nDate:    D\nContext: C\nSummary: Successful: 0/Failed: 0\n" +
                DASH + "\nReport Entries:\n\n" + EQ + "\n\n",
            text);
  // A percent sign in a field is text, not a format directive.
  Report odd("T", "C%s%n");
  odd.generateReport(text, "D");
  EXPECT_NE(std::string::npos, text.find("Context: C%s%n\n"));
}

}  // namespace
