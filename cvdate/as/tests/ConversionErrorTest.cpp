// The conversion error record and its marked report.
#include "conversionError.h"
#include "LibraryCalls.h"
#include "cvdateOutside.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An empty list yields an empty string, since calling back() on an empty vector is undefined. The
// result is a copy, so later reports don't change it.
std::string lastReport() {
  const std::vector<std::string> &reports = testsupport::libraryCalls().reports();
  return reports.empty() ? std::string() : reports.back();
}

size_t reportCount() { return testsupport::libraryCalls().reports().size(); }

// Stores the msg and str pointers, not their text, so both strings must outlive the tr_errs or
// tr_error call that follows.
void setError(int number, const char *msg, const char *str, short len, short offset) {
  trerror->errnum = number;
  trerror->msg = msg;
  trerror->str = str;
  trerror->len = len;
  trerror->offset = offset;
}

TEST(ConversionError, ReportsTable) {
  // The report is the message, "? ", then the text with carets around the character at offset:
  // "12x4" with offset 2 gives "12^x^4". An offset at or past the end leaves one caret after the
  // text, and length 0 leaves nothing. Number 13 keeps its own message despite msg, while -1 uses
  // msg.
  struct Case {
    int number;
    const char *msg, *str;
    short len, offset;
    int result;
    const char *report;
  } cases[] = {
      {1, nullptr, "12x4", 4, 2, 1, "Digit? 12^x^4"},
      {8, nullptr, "1 2", 3, 3, 8, "Too few numbers? 1 2^"},
      {14, nullptr, "abc", 3, 0, -1, "Undefined? ^a^bc"},
      {-1, "Dec(latitude)", "+91", 3, 1, -1, "Dec(latitude)? +^9^1"},
      {-3, nullptr, "x", 1, 0, -3, "Undefined? ^x^"},
      {10, nullptr, "zz", 0, 0, 10, "Sexagesimal? "},
      {13, "ignored", "E9", 2, 1, 13, "Hubble Morph. Class? E^9^"},
      {4, nullptr, "1.2", 3, 9, 4, "Floating number? 1.2^"},  // offset beyond the text
  };
  for (const Case &c : cases) {
    setError(c.number, c.msg, c.str, c.len, c.offset);
    EXPECT_EQ(tr_error(), c.result) << c.report;
    EXPECT_EQ(lastReport(), c.report);
  }
}

TEST(ConversionError, NoErrorDoesNothing) {
  setError(0, nullptr, "abc", 3, 1);
  // Compared as a difference, because earlier tests may already have added reports.
  const size_t reports = reportCount();
  EXPECT_EQ(tr_errs(), nullptr);
  EXPECT_EQ(tr_error(), 0);
  EXPECT_EQ(reportCount(), reports);
}

TEST(ConversionError, RecordCompletedAndBufferReused) {
  setError(5, nullptr, "9", 1, 0);
  ASSERT_EQ(tr_errs(), trerror);
  EXPECT_STREQ(trerror->msg, "Too large number");
  std::string longText(3000, '7');
  setError(1, nullptr, longText.c_str(), static_cast<short>(longText.size()), 2999);
  EXPECT_EQ(tr_error(), 1);
  EXPECT_EQ(lastReport(), "Digit? " + longText.substr(0, 2999) + "^7^");
  // Taken after the 3000-character report has sized the buffer, so the short report below must fit
  // without another growth.
  const long grows = cvdateOutsideBufferGrowths();
  setError(2, nullptr, "9", 1, 0);
  EXPECT_EQ(tr_error(), 2);
  EXPECT_EQ(lastReport(), "Octal? ^9^");
  EXPECT_EQ(cvdateOutsideBufferGrowths(), grows);
}

}  // namespace
