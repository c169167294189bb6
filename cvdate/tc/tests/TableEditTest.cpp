/*
 * Checks ed_tab for tab stops, truncation and termination. The buffer is filled with '#'
 * beforehand, so bytes that ed_tab left alone can be told from those it wrote.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LibraryCalls.h"
#include "tableEdit.h"

namespace {

class TableEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::libraryCalls().clear();
    std::memset(buf, '#', sizeof buf);
  }
  char buf[32];
};

TEST_F(TableEditTest, TabsExpandToStops) {
  const struct {
    const char *src;
    int tab;
    const char *out;
  } cases[] = {
      {"a\tb", 8, "a       b"},
      {"a\tb", 0, "a       b"},
      {"ab\tc\td", 3, "ab c  d"},
      {"\t", 4, "    "},
  };
  for (const auto &c : cases) {
    std::memset(buf, '#', sizeof buf);
    int n = ed_tab(buf, sizeof buf, c.src, static_cast<int>(std::strlen(c.src)), c.tab);
    EXPECT_EQ(static_cast<int>(std::strlen(c.out)), n) << c.src;
    EXPECT_EQ(c.out, std::string(buf)) << c.src;
  }
  EXPECT_TRUE(testsupport::libraryCalls().reports().empty());
}

TEST_F(TableEditTest, TabWithoutFreeByteTruncates) {
  // The eight blanks would fill the buffer completely, which counts as truncation for a tab, so
  // nothing is written and the message shows the untouched filler.
  EXPECT_EQ(0, ed_tab(buf, 8, "\t", 1, 8));
  ASSERT_EQ(1u, testsupport::libraryCalls().reports().size());
  EXPECT_EQ("Truncated: ########", testsupport::libraryCalls().reports()[0]);
}

TEST_F(TableEditTest, TextLongerThanBufferTruncates) {
  EXPECT_EQ(4, ed_tab(buf, 4, "abcdef", 6, 8));
  ASSERT_EQ(1u, testsupport::libraryCalls().reports().size());
  EXPECT_EQ("Truncated: abcd", testsupport::libraryCalls().reports()[0]);
}

TEST_F(TableEditTest, ExactFitHasNoTerminator) {
  // Plain text may use the last byte; the sixth '#' shows that no terminator went past the given
  // size.
  EXPECT_EQ(5, ed_tab(buf, 5, "12345", 5, 8));
  EXPECT_EQ("12345#", std::string(buf, 6));
  EXPECT_TRUE(testsupport::libraryCalls().reports().empty());
}

TEST_F(TableEditTest, EmptySourceOnlyTerminates) {
  EXPECT_EQ(0, ed_tab(buf, sizeof buf, "abc", 0, 8));
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ('#', buf[1]);
}

}  // namespace
