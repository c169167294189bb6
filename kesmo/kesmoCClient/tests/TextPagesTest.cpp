/*
 * Checks the four fixed pages for their line count, line width, closing line feed and size, and
 * that a second call gives the same text. The expected counts are written out in the table of
 * cases, so adding or removing a line of a page means changing its number here.
 */
#include "kesmoTextPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

TEST(TextPagesTest, EveryPageIsItsTable) {
  struct Case {
    const char* name;
    const char* (*page)();
    int lines;
  } cases[] = {
      {"_kesmoLicense", _kesmoLicense, 57},
      {"_kesmoManPage", _kesmoManPage, 216},
      {"kesmoArchCliManPage", kesmoArchCliManPage, 266},
      {"_kesmoManPageX", _kesmoManPageX, 54},
  };
  for (const auto& c : cases) {
    const char* first = c.page();
    ASSERT_NE(nullptr, first) << c.name;
    const std::string text = first;
    EXPECT_LT(text.size(), static_cast<size_t>(KESMO_TEXT_PAGE_SIZE)) << c.name;
    ASSERT_FALSE(text.empty()) << c.name;
    EXPECT_EQ('\n', text.back()) << c.name;

    int lines = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++lines;
      EXPECT_FALSE(!line.empty() && line[0] == '*') << c.name << " line " << lines;
      EXPECT_LE(line.size(), 79u) << c.name << " line " << lines;
    }
    EXPECT_EQ(c.lines, lines) << c.name;

    const char* second = c.page();
    // Both sides are char pointers, so this compares addresses and shows that the buffer is
    // reused; the next check compares the characters.
    EXPECT_EQ(first, second) << c.name;
    EXPECT_EQ(text, second) << c.name;
  }
}

}  // namespace
