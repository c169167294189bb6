/*
 * Checks the strings, number texts and value list through small worked examples, including the
 * borders where access must throw. The cases use no files or outside programs.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ZelCString.h"
#include "ZelNumConvert.h"
#include "ZelStd.h"
#include "ZelTValSlist.h"

namespace {

TEST(ZelCString, KeepsEmbeddedZerosAndEditsRanges) {
  ZelCString withZero("a\0b", 3);
  EXPECT_EQ(3u, withZero.length());
  EXPECT_EQ('b', withZero[2]);
  EXPECT_THROW(withZero[3], ZelStd::IndexError);

  ZelCString s("abc");
  s.replace(1, 1, "xyz");
  EXPECT_EQ("axyzc", s);
  s.remove(1, 3);
  EXPECT_EQ("ac", s);
  s.insert(1, "b").prepend(">");
  EXPECT_EQ(">abc", s);
  s.remove(2);
  EXPECT_EQ(">a", s);
  // The string is ">a" here, so position 2 would still be accepted as its end and 3 is the first
  // to throw.
  EXPECT_THROW(s.replace(3, 1, "x"), ZelStd::IndexError);
  EXPECT_EQ(ZelCString(), ZelCString(nullptr));
}

TEST(ZelCString, SearchesConcatenationAndStreams) {
  ZelCString s = ZelCString("task_") + "1" + ZelCString("-host");
  EXPECT_EQ("task_1-host", s);
  EXPECT_EQ(4u, s.first('_'));
  EXPECT_EQ(ZelCString::npos, s.first('#'));
  EXPECT_EQ(6u, s.index("-"));
  // The only hyphen is at 6, so a search from 7 finds nothing.
  EXPECT_EQ(ZelCString::npos, s.index("-", 7));
  EXPECT_TRUE(s.contains("host"));
  EXPECT_EQ("host", s(7, 100));
  EXPECT_TRUE(s(50, 1).isNull());
  EXPECT_TRUE(ZelCString("a") < ZelCString("b"));
  EXPECT_TRUE("x" != s);

  std::istringstream in("  first second");
  ZelCString word;
  in >> word;
  EXPECT_EQ("first", word);
  std::ostringstream out;
  out << ZelCString("a\0b", 3);
  EXPECT_EQ(std::string("a\0b", 3), out.str());
}

TEST(ZelNumConvert, Texts) {
  EXPECT_EQ("-42", ZelNumConvert::asString(-42));
  // The L suffix selects the long overload.
  EXPECT_EQ("-2147483648", ZelNumConvert::asString(-2147483648L));
  EXPECT_EQ("123.457", ZelNumConvert::asString(123.456789));
  EXPECT_EQ("123.456789", ZelNumConvert::asString(123.456789, 6, true));
  // The value is too small for six decimals and shows as zeros, which proves that false does not
  // switch to exponent notation.
  EXPECT_EQ("0.000000", ZelNumConvert::asString(1e-7, 6, false));
  // Eight decimals of a day are steps of 0.864 ms, so the 0.1 s past noon in this value survives.
  EXPECT_EQ("53005.50000116", ZelNumConvert::asString(53005.500001157, 8, false));
  EXPECT_EQ("0.50", ZelNumConvert::asString(0.5, 2, true));
}

TEST(ZelTValSlist, OrderAndCheckedAccess) {
  ZelTValSlist<ZelCString> list;
  EXPECT_TRUE(list.isEmpty());
  EXPECT_THROW(list.at(0), ZelStd::IndexError);
  list.append("b");
  list.prepend("a");
  list.append("c");
  ASSERT_EQ(3u, list.entries());
  // The reference is taken before the element ahead of it is removed and must still read "b"
  // afterwards.
  ZelCString& kept = list[1];
  list.removeAt(0);
  EXPECT_EQ("b", kept);
  EXPECT_EQ("b", list.first());
  EXPECT_EQ("c", list.last());
  EXPECT_EQ(1u, list.index("c"));
  EXPECT_EQ("b", list.get());
  EXPECT_EQ(1u, list.entries());
  EXPECT_THROW(ZelStd::checkIndex(1, 1), ZelStd::IndexError);
}

}  // namespace
