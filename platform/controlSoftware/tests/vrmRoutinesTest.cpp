/*
 * Checks the basic routines of the library: string trimming and splitting, the error stack, path
 * resolution, time text and the hash table. Most inputs sit in tables whose rows also state
 * whether the call should succeed. Several tests share process-wide state, namely stdErr, errno,
 * the environment and a release counter, so they set or reset it before relying on it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ehybERROR_CLASS.h"
#include "utilHASH.h"
#include "vrmERROR.h"
#include "vrmPath.h"
#include "vrmString.h"
#include "vrmTime.h"

namespace {

TEST(vrmString, TrimAndDup) {
  char text[] = " \t'abc' \n";
  EXPECT_STREQ("'abc'", vrmTrimString(text, " \t\n"));
  // The text is trimmed in place and moved to the front of the buffer: this call strips the quotes
  // only because the first one has already removed the blanks before them.
  EXPECT_STREQ("abc", vrmTrimString(text, "'"));
  char blanks[] = "   ";
  EXPECT_STREQ("", vrmTrimString(blanks, " "));
  EXPECT_EQ(nullptr, vrmTrimString(nullptr, " "));
  char* copy = vrmStrDup("x y");
  EXPECT_STREQ("x y", copy);
  // The copy comes from malloc and belongs to the caller.
  std::free(copy);
  EXPECT_EQ(nullptr, vrmStrDup(nullptr));
}

// Each character of the separator string splits by itself, so ", " cuts "k1, k2" twice and leaves
// an empty piece in between. A trailing separator adds an empty last piece, but an empty text has
// no pieces at all.
TEST(vrmString, SplitTable) {
  struct Case {
    const char* separators;
    const char* text;
    int max;
    bool ok;
    std::vector<std::string> pieces;
  };
  // The table keeps only a pointer to these characters, so the string has to outlive it.
  const std::string tooLong(300, 'x');
  const Case cases[] = {
      {",", "a,b,c", 8, true, {"a", "b", "c"}},
      {",", "a,,b,", 8, true, {"a", "", "b", ""}},
      {", ", "k1, k2", 8, true, {"k1", "", "k2"}},
      {",", "", 8, true, {}},
      {",", "one", 8, true, {"one"}},
      {",", "a,b,c", 2, false, {}},
      {",", tooLong.c_str(), 8, false, {}},
  };
  for (const Case& c : cases) {
    vrmKEYW_LINE lines[8];
    // The start value -1 shows that a failed split leaves the count untouched.
    int count = -1;
    vrmERROR error;
    vrmCOMPL_STAT status = vrmSplit(c.separators, c.text, c.max, lines, &count, &error);
    EXPECT_EQ(c.ok ? vrmSUCCESS : vrmFAILURE, status) << c.text;
    if (!c.ok) {
      EXPECT_EQ(-1, count) << c.text;
      EXPECT_EQ(1, error.NoOfErrors()) << c.text;
      continue;
    }
    ASSERT_EQ(static_cast<int>(c.pieces.size()), count) << c.text;
    for (int i = 0; i < count; ++i) EXPECT_EQ(c.pieces[static_cast<size_t>(i)], lines[i]) << c.text;
  }
  errResetStack(&stdErr);
}

class Reporter : public ehybERROR_CLASS {};

TEST(vrmERROR, RecordsAreMirroredOnTheStandardStackUntilReset) {
  // The exact counts on stdErr below hold only if it starts empty.
  errResetStack(&stdErr);
  Reporter reporter;
  EXPECT_EQ(vrmSUCCESS, errAdd(reporter.ErrStack(), "ftu", "unit", "ftuERR_GEN: %s", "first"));
  EXPECT_EQ(vrmSUCCESS, errAdd(reporter.ErrStack(), "ftu", "unit", "value %d", 42));
  ASSERT_EQ(2, reporter.ErrStack()->NoOfErrors());
  EXPECT_STREQ("ftuERR_GEN: first", reporter.ErrStack()->Record(0)->text);
  EXPECT_STREQ("value 42", reporter.ErrText());
  EXPECT_STREQ("ftu", reporter.ErrStack()->Newest()->moduleId);
  ASSERT_EQ(2, stdErr.NoOfErrors());
  EXPECT_STREQ("value 42", stdErr.Newest()->text);
  EXPECT_EQ(nullptr, stdErr.Record(2));

  // Resetting another stack leaves these records on the standard stack.
  Reporter other;
  // Two records of reporter and one of other make three; closing other takes away only its own.
  errAdd(other.ErrStack(), "util", "unit", "other");
  EXPECT_EQ(3, stdErr.NoOfErrors());
  EXPECT_EQ(vrmSUCCESS, other.ErrStackClose());
  EXPECT_EQ(2, stdErr.NoOfErrors());
  EXPECT_STREQ("value 42", stdErr.Newest()->text);

  // Resetting the stack also sets a failed status back to success.
  reporter.ErrStatus(vrmFAILURE);
  EXPECT_EQ(vrmSUCCESS, reporter.ErrStackReset());
  EXPECT_EQ(vrmSUCCESS, reporter.ErrStatus());
  EXPECT_EQ(0, reporter.ErrStack()->NoOfErrors());
  EXPECT_EQ(0, stdErr.NoOfErrors());
  EXPECT_STREQ("", reporter.ErrText());

  // Ten records more than the limit push out e0 to e9, so e10 becomes the oldest.
  for (int i = 0; i < vrmERR_MAX_RECORDS + 10; ++i) errAdd(reporter.ErrStack(), "m", "u", "e%d", i);
  EXPECT_EQ(vrmERR_MAX_RECORDS, reporter.ErrStack()->NoOfErrors());
  EXPECT_STREQ("e10", reporter.ErrStack()->Record(0)->text);
  // Closing prints the records to standard error, so the output is captured to check it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vrmSUCCESS, reporter.ErrStackClose());
  const std::string closed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, closed.find("ERROR m u: e10\n"));
  EXPECT_EQ(0, stdErr.NoOfErrors());
}

// Turns its arguments into the va_list that errSysAdd_v takes. The null error source asks for the
// default "UNIX", and nothing here may change errno before that call reads it.
vrmCOMPL_STAT addSystemError(vrmERROR* stack, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vrmCOMPL_STAT status = errSysAdd_v(stack, "util", format, "utilERROR", 124, nullptr, args);
  va_end(args);
  return status;
}

TEST(vrmERROR, SystemErrorsCarryTheSystemText) {
  vrmERROR stack;
  errno = ENOENT;
  EXPECT_EQ(vrmSUCCESS, addSystemError(&stack, "open %s", "f.paf"));
  EXPECT_STREQ("open f.paf: No such file or directory", stack.Newest()->text);
  EXPECT_STREQ("UNIX", stack.Newest()->errorSource);
  EXPECT_STREQ("utilERROR:124", stack.Newest()->location);
  errResetStack(&stack);
}

TEST(vrmPath, ResolveTable) {
  setenv("VRM_TEST_DIR", "/data/paf", 1);
  setenv("HOME", "/home/op", 1);
  unsetenv("VRM_TEST_UNSET");
  struct Case {
    const char* path;
    bool ok;
    const char* resolved;
  };
  // Braces mark where a variable name ends, so text can follow directly. A ~ is expanded only as a
  // whole first component and a lone $ at the end is kept, while an unset variable or an unclosed
  // brace is an error.
  const Case cases[] = {
      {"$VRM_TEST_DIR/a.paf", true, "/data/paf/a.paf"},
      {"${VRM_TEST_DIR}x.paf", true, "/data/pafx.paf"},
      {"~/b.paf", true, "/home/op/b.paf"},
      {"rel/c.paf", true, "rel/c.paf"},
      {"~user/c", true, "~user/c"},
      {"cost$", true, "cost$"},
      {"$VRM_TEST_UNSET/a", false, ""},
      {"${VRM_TEST_DIR", false, ""},
  };
  for (const Case& c : cases) {
    char out[256] = "";
    vrmERROR error;
    EXPECT_EQ(c.ok ? vrmSUCCESS : vrmFAILURE, vrmResolvePath(c.path, out, sizeof out, &error))
        << c.path;
    if (c.ok)
      EXPECT_STREQ(c.resolved, out) << c.path;
    else
      EXPECT_EQ(1, error.NoOfErrors()) << c.path;
  }
  char tiny[8];
  // The result /data/paf needs nine characters and a terminator, which do not fit in eight bytes.
  // The error pointer may be null.
  EXPECT_EQ(vrmFAILURE, vrmResolvePath("$VRM_TEST_DIR", tiny, sizeof tiny, nullptr));
  errResetStack(&stdErr);
}

TEST(vrmTime, DayTimeText) {
  char text[256];
  ASSERT_EQ(vrmSUCCESS, vrmGenDayTimPrec(text, sizeof text, 4, nullptr));
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{4})")))
      << text;
  ASSERT_EQ(vrmSUCCESS, vrmGenDayTimPrec(text, sizeof text, 0, nullptr));
  // Without decimals the point goes too: 10 characters of date, the T and 8 of time make 19.
  EXPECT_EQ(19u, std::strlen(text));
  EXPECT_EQ(vrmFAILURE, vrmGenDayTimPrec(text, sizeof text, 7, nullptr));
  char tiny[10];
  EXPECT_EQ(vrmFAILURE, vrmGenDayTimPrec(tiny, sizeof tiny, 0, nullptr));
}

int released = 0;
// Frees like the normal deletion function but counts the calls, so the test can tell when the
// table gives up an element.
void countRelease(void* element) {
  ++released;
  std::free(element);
}

TEST(utilHASH, OwnsReplacesAndKeepsOrder) {
  released = 0;
  {
    utilHASH table(&countRelease);
    EXPECT_EQ(vrmSUCCESS, table.AddEl("b", std::malloc(1)));
    EXPECT_EQ(vrmSUCCESS, table.AddEl("a", std::malloc(1)));
    void* replacement = std::malloc(1);
    EXPECT_EQ(vrmSUCCESS, table.AddEl("b", replacement));
    // Replacing b releases its old element at once, and b keeps position 0.
    EXPECT_EQ(1, released);
    EXPECT_EQ(2, table.NoOfEl());
    void* found = nullptr;
    const char* key = nullptr;
    ASSERT_EQ(vrmSUCCESS, table.GetElByIndex(0, &found, &key));
    EXPECT_EQ(replacement, found);
    EXPECT_STREQ("b", key);
    EXPECT_EQ(vrmFAILURE, table.GetEl("missing", &found));
    // A failed look-up leaves the output pointer as it was.
    EXPECT_EQ(replacement, found);
    EXPECT_EQ(vrmFAILURE, table.AddEl("", replacement));
    EXPECT_EQ(vrmFAILURE, table.AddEl("x", nullptr));
    EXPECT_EQ(vrmSUCCESS, table.DelEl("b"));
    EXPECT_EQ(2, released);
    // With b gone, a moves from position 1 to 0; finding it by key as well shows that both indexes
    // were adjusted.
    ASSERT_EQ(vrmSUCCESS, table.GetElByIndex(0, &found, &key));
    EXPECT_STREQ("a", key);
    EXPECT_EQ(vrmFAILURE, table.GetElByIndex(1, &found));
    ASSERT_EQ(vrmSUCCESS, table.GetEl("a", &found));
  }
  // Leaving the inner block destroys the table, which releases a, the last of the three elements
  // it owned.
  EXPECT_EQ(3, released);
}

}  // namespace
