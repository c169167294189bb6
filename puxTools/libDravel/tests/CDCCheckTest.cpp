// The command-line word and date checks, and the file checks over real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "CDCCheck.h"
#include "ChildProcess.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Takes the expected day from the system's date program, so the check is measured against a clock
// reading that does not come from the library. A failed run is reported as a test failure, but the
// function still returns whatever was printed.
std::string gnuDateUtc(const std::string& when) {
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/date", "-u", "-d", when, "+%F"}, "", &out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Sets an environment variable for the length of a scope and puts the earlier state back at its
// end. Nested objects are undone in reverse order. It changes the whole process, so tests that use
// it cannot share the process with threads that read the environment.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv, because the pointer from getenv may no longer hold it
    // afterwards.
    if (old != nullptr) old_ = old;
    // Kept apart from old_, since a variable set to the empty string must be restored as empty,
    // and one that was not set must be removed again.
    hadOld_ = old != nullptr;
    setenv(name, value.c_str(), 1);
    // The C library keeps its own copy of the time zone, so a new TZ has to be loaded explicitly;
    // the destructor does the same after restoring.
    tzset();
  }
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

TEST(CDCCheckTest, DataTypeWords) {
  // Words match as a whole and in exact case: the full word or its one-letter form. A prefix
  // ("raw"), a trailing blank or a capital is refused.
  const struct {
    const char* word;
    bool valid;
  } cases[] = {{"header", true},     {"h", true},        {"raw_fits", true}, {"r", true},
               {"proc_calib", true}, {"p", true},        {"raw", false},     {"H", false},
               {"", false},          {"header ", false}, {"Header", false},  {"hr", false}};
  CDCCheck check;
  for (const auto& c : cases) {
    t_zel_bool evaluated = !c.valid;  // must be overwritten either way
    check.fetchType(c.word, evaluated);
    EXPECT_EQ(c.valid, evaluated) << "'" << c.word << "'";
  }
}

TEST(CDCCheckTest, ModeWords) {
  // "service" and "select" begin with the same letter, and "s" is accepted for neither. A refused
  // word still returns APP_DC_MODE_ALL, so the flag alone tells a bad word from "all".
  const struct {
    const char* word;
    bool valid;
    t_dc_mode mode;
  } cases[] = {
      {"all", true, APP_DC_MODE_ALL},         {"a", true, APP_DC_MODE_ALL},
      {"service", true, APP_DC_MODE_SERVICE}, {"calib", true, APP_DC_MODE_CALIB},
      {"c", true, APP_DC_MODE_CALIB},         {"select", true, APP_DC_MODE_SELECT},
      {"list", true, APP_DC_MODE_LIST},       {"l", true, APP_DC_MODE_LIST},
      {"s", false, APP_DC_MODE_ALL},          {"Service", false, APP_DC_MODE_ALL},
      {"ALL", false, APP_DC_MODE_ALL},        {"", false, APP_DC_MODE_ALL},
      {"lists", false, APP_DC_MODE_ALL},
  };
  CDCCheck check;
  for (const auto& c : cases) {
    t_zel_bool evaluated = !c.valid;
    EXPECT_EQ(c.mode, check.fetchMode(c.word, evaluated)) << "'" << c.word << "'";
    EXPECT_EQ(c.valid, evaluated) << "'" << c.word << "'";
  }
}

// The clock pinned late on 2026-03-01 UTC: 03-01 is today, 03-02 tomorrow, under any
// time zone of the process.
TEST(CDCCheckTest, DateTableUnderTwoTimeZones) {
  // The messages show which check speaks first. The pattern limits the leading digits, so day 40
  // and year 3006 fail there, while day 32 and month 19 get as far as the range checks. 2999-02-30
  // is reported as no calendar day, so that check comes before the comparison with today. 1900 is
  // no leap year, being divisible by 100 but not by 400.
  const struct {
    // A std::string, so that one case can hold a zero byte: its 12 characters are the ten of a
    // good date, the zero byte and an "x". Code that stopped at the zero byte would accept it.
    std::string date;
    bool relevant;
    std::string message;  // the one ERROR record, empty when none
  } cases[] = {
      {"2026-03-01", true, ""},
      {"2026-02-28", true, ""},
      {"2024-02-29", true, ""},
      {"2006-04-30", true, ""},
      {"2006-02-31", false, "Date 2006-02-31 is not a day of the calendar"},
      {"2023-02-29", false, "Date 2023-02-29 is not a day of the calendar"},
      {"1900-02-29", false, "Date 1900-02-29 is not a day of the calendar"},
      {"2006-04-31", false, "Date 2006-04-31 is not a day of the calendar"},
      {"2999-02-30", false, "Date 2999-02-30 is not a day of the calendar"},
      {"2026-03-02", false, "Date requested > Date of today"},
      {"2026-12-31", false, "Date requested > Date of today"},
      {"2006-13-01", false, "Month 13 not in [1, 12]"},
      {"2006-00-10", false, "Month 0 not in [1, 12]"},
      {"2006-19-30", false, "Month 19 not in [1, 12]"},
      {"2006-01-00", false, "Day 0 not in [1, 31]"},
      {"2006-01-32", false, "Day 32 not in [1, 31]"},
      {"2006-01-40", false, "Pattern YYYY-MM-DD not followed with 2006-01-40"},
      {"06-09-05", false, "Pattern YYYY-MM-DD not followed with 06-09-05"},
      {"2006-9-5", false, "Pattern YYYY-MM-DD not followed with 2006-9-5"},
      {"3006-01-01", false, "Pattern YYYY-MM-DD not followed with 3006-01-01"},
      {"", false, "Pattern YYYY-MM-DD not followed with "},
      // The date text later names files and directories: only the date itself passes.
      {"../../x/2006-01-01", false, "Pattern YYYY-MM-DD not followed with ../../x/2006-01-01"},
      {"2006-01-01/..", false, "Pattern YYYY-MM-DD not followed with 2006-01-01/.."},
      {"x2006-01-01", false, "Pattern YYYY-MM-DD not followed with x2006-01-01"},
      {"2006-01-01 ", false, "Pattern YYYY-MM-DD not followed with 2006-01-01 "},
      {"2006-01-011", false, "Pattern YYYY-MM-DD not followed with 2006-01-011"},
      {std::string("2006-01-01\0x", 12), false,
       "Pattern YYYY-MM-DD not followed with " + std::string("2006-01-01\0x", 12)},
  };
  DravelLogFile log;
  CDCCheck check;
  // The zones lie 14 hours ahead of UTC and 12 behind it (the sign in Etc names is reversed). At
  // 23:59:59 UTC on 03-01 the first already has 03-02, and at 00:00:00 the second still has 02-28,
  // so a check using local time would give a wrong answer in one of the passes.
  for (const char* tz : {"Pacific/Kiritimati", "Etc/GMT+12"}) {
    for (const char* now : {"2026-03-01T00:00:00", "2026-03-01T23:59:59"}) {
      ScopedEnv zone("TZ", tz);
      ScopedEnv clock("TIMESTAMP_NOW", now);
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(tz) + " " + now + " '" + c.date + "'");
        EXPECT_EQ(c.relevant, check.isARelevantDate(c.date));
        const std::vector<std::string> expected =
            c.message.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>{"ERROR " + c.message};
        // Taken in each case, so the records of one date cannot count towards the next.
        EXPECT_EQ(expected, log.take());
      }
    }
  }
}

TEST(CDCCheckTest, TodayPassesAndLaterDaysFailOnTheRealClock) {
  // A pinned clock left in the environment would defeat this test. The variable is not put back
  // afterwards.
  unsetenv("TIMESTAMP_NOW");
  CDCCheck check;
  for (const char* tz : {"Pacific/Kiritimati", "Etc/GMT+12"}) {
    ScopedEnv zone("TZ", tz);
    // Two days ahead, so a run across midnight UTC cannot turn it into today.
    EXPECT_FALSE(check.isARelevantDate(gnuDateUtc("+2 days"))) << tz;
    EXPECT_TRUE(check.isARelevantDate(gnuDateUtc("-1 day"))) << tz;
    const std::string today = gnuDateUtc("now");
    // Two readings that differ mean that midnight UTC fell between them, and the check for today
    // is then left out for this zone.
    if (today == gnuDateUtc("now")) {
      EXPECT_TRUE(check.isARelevantDate(today)) << tz;
    }
  }
}

TEST(CDCCheckTest, FilesDirectoriesAndEmptiness) {
  testsupport::TempDir dir("dccheck");
  testsupport::writeFile(dir / "empty", "");
  testsupport::writeFile(dir / "newline", "\n");
  testsupport::writeFile(dir / "text", "x");
  testsupport::writeFile(dir / "locked", "x", 0000);
  const bool root = geteuid() == 0;  // root reads a mode-0 file all the same
  CDCCheck check;
  const struct {
    std::string path;
    // "Empty" means that no character could be read, so it also holds for a missing file, a
    // directory and a file without read permission. A lone newline counts as content. "File" means
    // only that the path opens for reading, which is why a directory passes too.
    bool file, directory, empty;
  } cases[] = {
      {dir / "empty", true, false, true},   {dir / "newline", true, false, false},
      {dir / "text", true, false, false},   {dir / "missing", false, false, true},
      {dir.path(), true, true, true},  // opens for reading, and nothing can be read
      {dir / "locked", root, false, !root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.file, check.isAnExistingFile(c.path));
    EXPECT_EQ(c.directory, check.isAnExistingDirectory(c.path));
    EXPECT_EQ(c.empty, check.isAnEmptyFile(c.path));
  }
}

TEST(CDCCheckTest, CompleteDownloadOverAFixtureDirectory) {
  testsupport::TempDir dir("dcdownload");
  const std::string night = dir / "night";
  mkdir(night.c_str(), 0755);
  // The files have no content: the download check is expected to look only for their presence.
  testsupport::writeFile(night + "/A.hdr", "");
  testsupport::writeFile(night + "/B.hdr", "");
  testsupport::writeFile(night + "/B.hdr[1]", "");
  // Nine values after the name, ten fields with it. The leading blank separates them from the name
  // put in front.
  const std::string tenFields = " SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 3 2 081.D-0123(A) v";
  const bool root = geteuid() == 0;
  // A name followed by further text needs its file in the night's directory; if that is missing,
  // the result is false without any message. A name ending in a bracket may stand alone, and its
  // absence is reported both in the log and on stderr. A bare "A.hdr" fails although the file
  // exists, and so does an empty line, but a list without any lines is complete.
  const struct {
    const char* name;
    std::string list;  // the list file's text; "-" for no list file at all
    bool complete;
    std::string error;  // the ERROR record
    std::string stderrText;
  } cases[] = {
      {"empty list", "", true, "", ""},
      {"all present", "A.hdr" + tenFields + "\nB.hdr" + tenFields + "\nB.hdr[1]\n", true, "", ""},
      {"last line without a newline", "A.hdr" + tenFields + "\nB.hdr[1]", true, "", ""},
      {"one missing", "A.hdr" + tenFields + "\nC.hdr" + tenFields + "\nB.hdr" + tenFields + "\n",
       false, "", ""},
      {"missing last line without a newline", "A.hdr" + tenFields + "\nC.hdr" + tenFields, false,
       "", ""},
      {"an empty line", "A.hdr" + tenFields + "\n\nB.hdr" + tenFields + "\n", false, "", ""},
      {"a bare name without a bracket", "A.hdr\n", false, "", ""},
      {"a missing extension", "A.hdr" + tenFields + "\nC.hdr[2]\n", false,
       "The file " + night + "/C.hdr[2] has not been downloaded",
       "\nThe file " + night + "/C.hdr[2] has not been downloaded"},
      {"a 300-character line, read whole", "A.hdr " + std::string(300, 'x') + "\nB.hdr" + tenFields,
       true, "", ""},
      {"no list file", "-", false, "The file LIST cannot be open", ""},
  };
  DravelLogFile log;
  CDCCheck check;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file name, so the "-" case really finds no file instead of the one
    // left by an earlier case.
    const std::string list = dir / ("list" + std::to_string(n++) + ".txt");
    if (c.list != "-") testsupport::writeFile(list, c.list);
    // The capture must start before the call and be collected after it in every pass, as
    // googletest allows only one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.complete, check.isACompleteDownload(list, night));
    EXPECT_EQ(c.stderrText, testing::internal::GetCapturedStderr());
    std::string error = c.error;
    // LIST stands for the path, which is known only now; 4 is the length of that word.
    if (error.find("LIST") != std::string::npos) error.replace(error.find("LIST"), 4, list);
    EXPECT_EQ(
        error.empty() ? std::vector<std::string>{} : std::vector<std::string>{"ERROR " + error},
        log.take());
  }

  // An unreadable list, and the arguments swapped: neither is a complete download.
  const std::string locked = dir / "locked.txt";
  testsupport::writeFile(locked, "A.hdr" + tenFields + "\n", 0000);
  // Root can read the file despite its mode, so the failure cannot be provoked there.
  if (!root) {
    EXPECT_FALSE(check.isACompleteDownload(locked, night));
    EXPECT_EQ(std::vector<std::string>{"ERROR The file " + locked + " cannot be open"}, log.take());
  }
  const std::string good = dir / "good.txt";
  testsupport::writeFile(good, "A.hdr" + tenFields + "\n");
  EXPECT_TRUE(check.isACompleteDownload(good, night));
  // An empty list file counts as complete, so a directory in the list's place, which opens but
  // gives no characters, must not be taken for one.
  EXPECT_FALSE(check.isACompleteDownload(night, good));
}

TEST(CDCCheckTest, NothingIsLoggedWhenErrorIsDisabled) {
  // Both calls below would log an ERROR record at the usual level, as the tests above show. The
  // threshold may silence the records but must not change the results.
  DravelLogFile log(ZEL_FATAL_LOG_LEVEL);
  CDCCheck check;
  EXPECT_FALSE(check.isARelevantDate("2006-13-01"));
  EXPECT_FALSE(check.isACompleteDownload("/nonexistent/list.txt", "/tmp"));
  EXPECT_TRUE(log.take().empty());
}

}  // namespace
