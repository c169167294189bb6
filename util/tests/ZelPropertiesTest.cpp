/*
 * Checks typed look-ups in an ini file through the single ZelProperties instance. Each test writes
 * a temporary file, loads it, deletes it at once and then reads from the loaded data. A look-up
 * returns 0 or -1 and must leave its output untouched on failure, so outputs start with a
 * recognisable value. The instance and its current section are shared by the whole process, so the
 * tests load section names of their own, and the last one reads from several threads at once.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ZelProperties.h"

namespace {

// Returns the path of a new file, which the caller has to unlink.
std::string writeIni(const std::string& content) {
  // A writable array, because mkstemp replaces the X characters in place.
  char path[] = "/tmp/zelprops.XXXXXX";
  const int fd = ::mkstemp(path);
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
  // string.
  EXPECT_GE(fd, 0);
  ::close(fd);
  // The temporary stream is destroyed at the end of this statement, so the content is flushed and
  // closed before a caller loads the file.
  std::ofstream(path) << content;
  return path;
}

// Quotes keep blanks that the reader would otherwise drop, which is how a value such as " 300"
// reaches the number parser with its blank. uMax is the largest 32-bit unsigned value and uOver is
// one more. The second "str" in [Other] must not affect look-ups in [Types].
const char* const TYPES_INI =
    "# a comment line\n"
    "; another comment line\n"
    "[Types]\n"
    "str = hello world  \n"
    "quoted=\"  padded value  \"\n"
    "hashInValue=a # not a comment\n"
    "empty=\n"
    "boolT=T\n"
    "boolF=F\n"
    "boolTRUE=TRUE\n"
    "boolLower=t\n"
    "boolTBlank=\"T \"\n"
    "boolOne=1\n"
    "u300=300\n"
    "u300Lead=\" 300\"\n"
    "u300Trail=\"300 \"\n"
    "u300s=300s\n"
    "u300BlankS=\"300 s\"\n"
    "uAbc=abc\n"
    "uMax=4294967295\n"
    "uOver=4294967296\n"
    "uNeg=-1\n"
    "uNegLead=\" -5\"\n"
    "uTwo=\"12 34\"\n"
    "t30=30\n"
    "t15=1.5\n"
    "#commented=1\n"
    "[Other]\n"
    "str=other section\n";

enum class Kind { STRING, BOOL, UNSIGNED, TIME };

// One look-up in section [Types]. The kind selects the get() overload through the type of the
// output variable, and rc is the return code expected.
struct Case {
  Kind kind;
  const char* key;
  int rc;
  std::string value;  // the value read, as text; "unchanged" when the output must stay as it was
  std::string error;  // the ERROR text expected, empty when no ERROR line may appear
};

// Makes the look-up and returns the output as text, so that one table can hold every type. The
// return code comes back through rc.
std::string read(ZelProperties& props, const Case& c, int& rc) {
  switch (c.kind) {
    case Kind::STRING: {
      std::string v = "unchanged";
      rc = props.get("Types", c.key, v);
      return v;
    }
    case Kind::BOOL: {
      bool v = false;
      bool before = true;
      // A bool has no spare value to mark it as untouched, so the return code has to help: true
      // after a success is a value read, while true after a failure is the starting value.
      v = before;
      rc = props.get("Types", c.key, v);
      if (rc != 0 && v == before) return "unchanged";
      return v ? "true" : "false";
    }
    case Kind::UNSIGNED: {
      // 777 occurs nowhere in the ini text, so finding it afterwards means nothing was stored.
      unsigned int v = 777;
      rc = props.get("Types", c.key, v);
      return v == 777 ? "unchanged" : std::to_string(v);
    }
    case Kind::TIME: {
      ACE_Time_Value v(777, 7);
      rc = props.get("Types", c.key, v);
      if (v == ACE_Time_Value(777, 7)) return "unchanged";
      // Microseconds are not padded here, so 30 seconds reads "30.0".
      return std::to_string(v.sec()) + "." + std::to_string(v.usec());
    }
  }
  // Each Kind returns inside the switch; this line gives the function a result on the remaining
  // path.
  return "";
}

TEST(ZelProperties, TypedLookUpsTable) {
  ZelProperties* props = ZelProperties::instance();
  ASSERT_EQ(0, props->status());
  const std::string ini = writeIni(TYPES_INI);
  ASSERT_EQ(0, props->load(ini));
  ::unlink(ini.c_str());

  const std::string parse = "Can't parse value ";
  // Blanks around a number are accepted, but other text after it is not: "300 " gives 300, while
  // "300 s" and "12 34" are refused. Negative numbers must fail instead of wrapping to large
  // unsigned ones. Times go through the unsigned look-up, so "1.5" stops at the point and its
  // error speaks of an unsigned integer. An empty value is a valid string, but neither a bool nor
  // a number.
  const Case cases[] = {
      {Kind::STRING, "str", 0, "hello world", ""},  // blanks around the value dropped by the reader
      {Kind::STRING, "quoted", 0, "  padded value  ", ""},
      {Kind::STRING, "hashInValue", 0, "a # not a comment", ""},
      {Kind::STRING, "empty", 0, "", ""},
      {Kind::STRING, "missing", -1, "unchanged", ""},
      {Kind::STRING, "#commented", -1, "unchanged", ""},
      {Kind::STRING, "commented", -1, "unchanged", ""},
      {Kind::BOOL, "boolT", 0, "true", ""},
      {Kind::BOOL, "boolF", 0, "false", ""},
      {Kind::BOOL, "boolTRUE", -1, "unchanged",
       "Boolean property boolTRUE must be set to \"T\" or \"F\""},
      {Kind::BOOL, "boolLower", -1, "unchanged",
       "Boolean property boolLower must be set to \"T\" or \"F\""},
      {Kind::BOOL, "boolTBlank", -1, "unchanged",
       "Boolean property boolTBlank must be set to \"T\" or \"F\""},
      {Kind::BOOL, "boolOne", -1, "unchanged",
       "Boolean property boolOne must be set to \"T\" or \"F\""},
      {Kind::BOOL, "empty", -1, "unchanged",
       "Boolean property empty must be set to \"T\" or \"F\""},
      {Kind::BOOL, "missing", -1, "unchanged", ""},
      {Kind::UNSIGNED, "u300", 0, "300", ""},
      {Kind::UNSIGNED, "u300Lead", 0, "300", ""},
      {Kind::UNSIGNED, "u300Trail", 0, "300", ""},
      {Kind::UNSIGNED, "uMax", 0, "4294967295", ""},
      {Kind::UNSIGNED, "u300s", -1, "unchanged",
       "Value 300s for unsigned integer property u300s has trailing garbage"},
      {Kind::UNSIGNED, "u300BlankS", -1, "unchanged",
       "Value 300 s for unsigned integer property u300BlankS has trailing garbage"},
      {Kind::UNSIGNED, "uTwo", -1, "unchanged",
       "Value 12 34 for unsigned integer property uTwo has trailing garbage"},
      {Kind::UNSIGNED, "uAbc", -1, "unchanged", parse + "abc for unsigned integer property uAbc"},
      {Kind::UNSIGNED, "empty", -1, "unchanged", parse + " for unsigned integer property empty"},
      {Kind::UNSIGNED, "uOver", -1, "unchanged",
       parse + "4294967296 for unsigned integer property uOver"},
      {Kind::UNSIGNED, "uNeg", -1, "unchanged", parse + "-1 for unsigned integer property uNeg"},
      {Kind::UNSIGNED, "uNegLead", -1, "unchanged",
       parse + " -5 for unsigned integer property uNegLead"},
      {Kind::UNSIGNED, "missing", -1, "unchanged", ""},
      {Kind::TIME, "t30", 0, "30.0", ""},
      {Kind::TIME, "t15", -1, "unchanged",
       "Value 1.5 for unsigned integer property t15 has trailing garbage"},
      {Kind::TIME, "missing", -1, "unchanged", ""},
  };
  for (const Case& c : cases) {
    testsupport::LogCapture log;
    // Neither 0 nor -1, so it cannot pass for a result.
    int rc = 99;
    const std::string value = read(*props, c, rc);
    const std::string lines = log.text();
    SCOPED_TRACE(std::string("key ") + c.key + "\n" + lines);
    EXPECT_EQ(c.rc, rc);
    EXPECT_EQ(c.value, value);
    // A missing key returns -1 without an ERROR line; only a value that is present but malformed
    // is reported as an error.
    if (c.error.empty()) {
      EXPECT_EQ(std::string::npos, lines.find("ERROR"));
    } else {
      // The bracket before and the line break after tie down both ends, so the whole message has
      // to match and not just a part.
      EXPECT_NE(std::string::npos, lines.find(" ] " + c.error + "\n"));
      EXPECT_NE(std::string::npos, lines.find(" ERROR [ "));
    }
  }
}

TEST(ZelProperties, LogLinesOfALookUp) {
  ZelProperties* props = ZelProperties::instance();
  const std::string ini = writeIni("[Lines]\nwait=30\n");
  ASSERT_EQ(0, props->load(ini));
  ::unlink(ini.c_str());
  // Created after load(), so only the lines of the look-ups are collected.
  testsupport::LogCapture log;
  ACE_Time_Value wait;
  ASSERT_EQ(0, props->get("Lines", "wait", wait));
  const std::string lines = log.text();
  // The three messages show the path of a time look-up: open the section, start the time property,
  // then read it as an unsigned integer. They are searched one by one, so their order is not
  // checked.
  const char* expected[] = {" DEBUG [ ", "] Opening section Lines\n",
                            "] Getting ACE_Time_Value property wait\n",
                            "] Getting unsigned integer property wait\n"};
  for (const char* text : expected)
    EXPECT_NE(std::string::npos, lines.find(text)) << text << "\n" << lines;
  // Drops the lines of the successful look-up, so that the checks below see only the failing one.
  log.clear();
  ASSERT_EQ(-1, props->get("Lines", "nope", wait));
  EXPECT_NE(std::string::npos, log.text().find("DEBUG [ "));
  EXPECT_NE(std::string::npos, log.text().find("] Can't get ACE_Time_Value property nope\n"));
}

TEST(ZelProperties, MissingSectionFailsInsteadOfReadingThePreviousOne) {
  ZelProperties* props = ZelProperties::instance();
  const std::string ini = writeIni("[First]\nkey=first\n[Second]\nonly=here\n");
  ASSERT_EQ(0, props->load(ini));
  ::unlink(ini.c_str());

  // [First] contains "key", so a look-up that wrongly stayed in this section would return "first"
  // instead of failing.
  ASSERT_EQ(0, props->open_section("First"));
  std::string value = "unchanged";
  {
    testsupport::LogCapture log;
    EXPECT_EQ(-1, props->get("NoSuchSection", "key", value));
    EXPECT_NE(std::string::npos, log.text().find(" ERROR [ ")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("] Can't open section NoSuchSection\n"))
        << log.text();
  }
  EXPECT_EQ("unchanged", value);
  // Nor does a two-argument look-up fall back on the earlier section.
  EXPECT_EQ(-1, props->get("key", value));
  // The same rule through open_section() itself: after a failed open no earlier section stays
  // current.
  EXPECT_EQ(-1, props->open_section("NoSuchSection"));
  EXPECT_EQ(-1, props->get("key", value));
  EXPECT_EQ("unchanged", value);

  // The three-argument form leaves its section current.
  ASSERT_EQ(0, props->get("Second", "only", value));
  EXPECT_EQ("here", value);
  EXPECT_EQ(0, props->get("only", value));
  // "key" exists only in [First], so this fails because [Second] is now current.
  EXPECT_EQ(-1, props->get("key", value));
}

TEST(ZelProperties, LoadErrorsAndSingleInstance) {
  ZelProperties* props = ZelProperties::instance();
  // Repeated calls must return the same object, since the tests share its loaded data.
  EXPECT_EQ(props, ZelProperties::instance());
  testsupport::LogCapture log;
  EXPECT_EQ(-1, props->load("/no/such/file.ini"));
  EXPECT_NE(std::string::npos, log.text().find(" ERROR [ ")) << log.text();
  EXPECT_NE(std::string::npos,
            log.text().find("] Can't load configuration file /no/such/file.ini\n"));
}

TEST(ZelProperties, ConcurrentSectionLookUpsNeverMix) {
  // Task threads read their own sections at the same time; without the lock one
  // thread's open_section lands between another's open_section and get.
  ZelProperties* props = ZelProperties::instance();
  std::string content;
  const int SECTIONS = 4;
  // All sections have the same eight keys, and each value is the number of its section. A look-up
  // that lands in the wrong section therefore succeeds with a wrong number, which shows where it
  // read.
  for (int s = 0; s < SECTIONS; ++s) {
    content += "[Task" + std::to_string(s) + "]\n";
    for (int k = 0; k < 8; ++k)
      content += "key" + std::to_string(k) + "=" + std::to_string(s) + "\n";
  }
  const std::string ini = writeIni(content);
  ASSERT_EQ(0, props->load(ini));
  ::unlink(ini.c_str());

  // Keep the DEBUG lines out of the way: only the interleaving is under test.
  const unsigned long oldMask = ACE_Log_Msg::instance()->priority_mask(ACE_Log_Msg::PROCESS);
  // The mask applies to the whole process and so to the threads below. Errors stay enabled, and
  // the old mask returns after the join.
  ACE_Log_Msg::instance()->priority_mask(LM_ERROR | LM_CRITICAL, ACE_Log_Msg::PROCESS);
  // Atomic because all the threads count into it. It counts values from another section, while
  // failed counts look-ups that returned an error.
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  // Eight threads, two for each section: threads 1 and 5 both read Task1.
  for (int t = 0; t < 2 * SECTIONS; ++t) {
    // t is copied because the loop changes it while threads run. The rest is captured by
    // reference, which holds because the threads are joined before those variables go.
    threads.emplace_back([&, t] {
      const std::string section = "Task" + std::to_string(t % SECTIONS);
      const std::string expected = std::to_string(t % SECTIONS);
      for (int i = 0; i < 20000; ++i) {
        std::string value;
        if (props->get(section, "key" + std::to_string(i % 8), value) != 0) {
          ++failed;
        } else if (value != expected) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ACE_Log_Msg::instance()->priority_mask(oldMask, ACE_Log_Msg::PROCESS);
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(0, failed.load());
}

}  // namespace
