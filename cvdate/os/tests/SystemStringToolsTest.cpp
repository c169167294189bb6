/*
 * Checks the string functions on writable arrays, because several cut or rewrite their argument in
 * place, and feeds strgetline from a scratch file put in place of standard input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "systemStringTools.h"

namespace {

using testsupport::TempDir;

TEST(SystemStringToolsTest, CutAtCharacter) {
  char kv[] = "key=value";
  EXPECT_EQ(3, strsglen(kv, '='));
  EXPECT_STREQ("key", kv);
  char whole[] = "no hash here";
  // Without a match the count stops at the terminator, so the text stays whole.
  EXPECT_EQ(12, strsglen(whole, '#'));
  EXPECT_STREQ("no hash here", whole);
}

TEST(SystemStringToolsTest, LowerCaseCopy) {
  char s[] = "NGC 224 Abc";
  EXPECT_EQ(4, strtolower(s, s));
  EXPECT_STREQ("ngc 224 abc", s);
  char dest[] = "xxxxxx";
  EXPECT_EQ(2, strtolower(dest, "AbC"));
  EXPECT_STREQ("abcxxx", dest);  // terminator not copied
}

TEST(SystemStringToolsTest, IdentifierLength) {
  char s[] = "frame_01.fits;1";
  // The semicolon at index 13 is the first character outside the accepted set, so it becomes the
  // terminator.
  EXPECT_EQ(13, truelen(s));
  EXPECT_STREQ("frame_01.fits", s);
  char t[] = "a-b.c_d";
  EXPECT_EQ(7, truelen(t));
}

TEST(SystemStringToolsTest, Substring) {
  const struct {
    const char *s1, *s2;
    int in;
  } cases[] = {{"abba", "aba", 0}, {"abcabd", "abd", 1}, {"", "", 1}, {"", "a", 0}, {"abc", "", 1}};
  for (const auto &c : cases) EXPECT_EQ(c.in, strin(c.s1, c.s2)) << c.s1 << " / " << c.s2;
}

TEST(SystemStringToolsTest, LinesFromStandardInput) {
  TempDir dir;
  std::ofstream(dir / "input") << "12345\n\nlast";
  // Redirects stdin for the whole process and does not restore it, so later reads in this program
  // would continue from this file.
  ASSERT_NE(nullptr, std::freopen((dir / "input").c_str(), "r", stdin));
  char buf[32];
  std::fill(buf, buf + sizeof buf, '#');
  EXPECT_EQ(5, strgetline(buf));
  EXPECT_STREQ("12345", buf);
  // An empty line and the end of input both return 0; the length alone cannot tell them apart.
  EXPECT_EQ(0, strgetline(buf));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(4, strgetline(buf));  // end of input without a line feed
  EXPECT_STREQ("last", buf);
  EXPECT_EQ(0, strgetline(buf));
}

}  // namespace
