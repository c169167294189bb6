/*
 * Runs ed_tex on small strings and compares the returned length and the whole buffer, for
 * separate, identical and overlapping source and destination. The last test edits the shared class
 * table, so it has to put the old value back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "texEscape.h"

namespace {

TEST(TexEscapeTest, Replacements) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"50% & $x_1$", "50\\% \\& \\$x\\_1\\$"},
      {"a<b", "a$<$b"},
      {"\n", "\\\\"},
      {"^", "\\^{ }"},
      {"~", "\\~{ }"},
      {"\\", "\\b{}"},
      {"#{}|*", "\\#\\{\\}$|$$*$"},
      {"plain text, 42.", "plain text, 42."},
      {"", ""},
  };
  for (const auto &c : cases) {
    char buf[64];
    EXPECT_EQ(static_cast<int>(std::strlen(c.out)), ed_tex(buf, sizeof buf, c.in)) << c.in;
    EXPECT_EQ(c.out, std::string(buf)) << c.in;
    // The same in place, in a buffer of exactly the converted size.
    std::string in(c.in);
    // The converted text is at least as long as the source, so this exact-size buffer also holds
    // the source copied in next.
    std::vector<char> place(std::strlen(c.out) + 1);
    std::memcpy(place.data(), in.c_str(), in.size() + 1);
    EXPECT_EQ(static_cast<int>(std::strlen(c.out)),
              ed_tex(place.data(), static_cast<int>(place.size()), place.data()));
    EXPECT_EQ(c.out, std::string(place.data())) << c.in;
  }
}

TEST(TexEscapeTest, NoRoomGivesPercent) {
  char buf[16];
  // Three characters plus two for the "$" pair make 5, and the terminator makes 6.
  EXPECT_EQ(0, ed_tex(buf, 5, "a<b"));  // needs 6 bytes
  EXPECT_EQ("%", std::string(buf));
  EXPECT_EQ(5, ed_tex(buf, 6, "a<b"));
  EXPECT_EQ("a$<$b", std::string(buf));
  buf[0] = 'x';
  // One byte has room for the terminator alone, so the "%" is left out too.
  EXPECT_EQ(0, ed_tex(buf, 1, "a"));
  EXPECT_EQ('\0', buf[0]);
}

TEST(TexEscapeTest, DestinationInsideSourceConvertsBackwards) {
  char buf[32] = "xx&y_";
  EXPECT_EQ(5, ed_tex(buf + 2, 30, buf + 2));
  EXPECT_EQ("xx\\&y\\_", std::string(buf));
  char buf2[32] = "a%b";
  // The destination starts one byte after the source, so buf2[0] keeps its "a" in front of the
  // converted "a\%b".
  EXPECT_EQ(4, ed_tex(buf2 + 1, 31, buf2));
  EXPECT_EQ("aa\\%b", std::string(buf2));
}

TEST(TexEscapeTest, TableIsReachableAndChangeable) {
  unsigned char *t = atex_();
  EXPECT_EQ(main_TeX, t);
  EXPECT_EQ(64, t[0]);
  EXPECT_EQ(48, t[int{'<'}]);
  EXPECT_EQ(0, t[200]);
  t[int{'@'}] = 128;
  char buf[8];
  EXPECT_EQ(2, ed_tex(buf, sizeof buf, "@"));
  EXPECT_EQ("\\@", std::string(buf));
  // The table is process-wide; a leftover 128 would change later conversions of "@".
  t[int{'@'}] = 16;
}

}  // namespace
