/*
 * Splits texts with a tokenizer that hands out one view per call, and checks the views themselves.
 * The table test collects tokens until a null view marks the end, then compares them as plain
 * strings. The other tests assign through a view and check which string changes and how far the
 * view reaches afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelCString.h"
#include "ZelCSubString.h"
#include "ZelCTokenizer.h"

// Builds views the way the string class does; the constructors are private.
struct ZelCSubStringAccess {
  static ZelCSubString view(const ZelCString& parent, size_t index, size_t length) {
    return ZelCSubString(parent, index, length);
  }
  static ZelCSubString nullView() { return ZelCSubString(); }
  static std::string viaIterators(const ZelCSubString& view) {
    return std::string(view.begin(), view.end());
  }
};

namespace {

struct TokenCase {
  const char* name;
  ZelCString text;
  const char* delimiters;  // null: the default delimiters
  std::vector<std::string> tokens;
};

TEST(ZelCTokenizer, EdgeCases) {
  // The zero-byte row passes its length, 5, because a literal read as a C string would end after
  // "ab". That byte splits the text although only a comma is listed.
  const TokenCase cases[] = {
      {"runs of default delimiters", ZelCString("  a  b\n"), nullptr, {"a", "b"}},
      {"empty text", ZelCString(""), nullptr, {}},
      {"only delimiters", ZelCString(" \t\n "), nullptr, {}},
      {"no delimiter at all", ZelCString("word"), nullptr, {"word"}},
      {"own delimiters", ZelCString(",,x,;y;"), ",;", {"x", "y"}},
      {"blank is no delimiter here", ZelCString("a b,c"), ",", {"a b", "c"}},
      {"zero byte separates", ZelCString("ab\0cd", 5), ",", {"ab", "cd"}},
      {"light-path keyword words",
       ZelCString("ZEB INS FILT1 NAME"),
       nullptr,
       {"ZEB", "INS", "FILT1", "NAME"}},
  };
  for (const TokenCase& c : cases) {
    ZelCTokenizer next(c.text);
    std::vector<std::string> got;
    // The bound turns a tokenizer that never returns null into a failed comparison instead of a
    // hang; the longest case has four tokens.
    for (int guard = 0; guard < 20; ++guard) {
      ZelCSubString token = c.delimiters ? next(c.delimiters) : next();
      if (token.isNull()) break;
      got.push_back(static_cast<ZelCString>(token).str());
    }
    EXPECT_EQ(c.tokens, got) << c.name;
    // The end stays the end.
    EXPECT_TRUE(next().isNull()) << c.name;
    EXPECT_TRUE(next(",").isNull()) << c.name;
  }
}

TEST(ZelCTokenizer, ViewShowsTheTokenUntilTheNextCall) {
  ZelCString text("alpha beta");
  ZelCTokenizer next(text);
  ZelCSubString first = next();
  EXPECT_EQ(5u, first.length());
  EXPECT_EQ("alpha", ZelCSubStringAccess::viaIterators(first));
  // The tokenizer works on its own copy: the text given stays as it was.
  first = "changed";
  EXPECT_EQ("alpha beta", text);
  // Writing seven characters over the five of "alpha" must not upset the tokenizer's position.
  EXPECT_EQ("beta", static_cast<ZelCString>(next()));
}

TEST(ZelCSubString, AssignmentReplacesTheViewedRange) {
  ZelCString parent("abc");
  ZelCSubString b = ZelCSubStringAccess::view(parent, 1, 1);
  b = "xyz";
  EXPECT_EQ("axyzc", parent);
  // The view grows from one character to three, so the next assignment removes all of "xyz" and
  // leaves "ac".
  EXPECT_EQ(3u, b.length());
  EXPECT_EQ("xyz", ZelCSubStringAccess::viaIterators(b));
  b = "";
  EXPECT_EQ("ac", parent);

  ZelCSubString none = ZelCSubStringAccess::nullView();
  none = "xyz";
  EXPECT_TRUE(none.isNull());
  EXPECT_EQ(0u, none.length());
  EXPECT_TRUE(static_cast<ZelCString>(none).isNull());

  // A view reaching past the end is cut to it.
  ZelCSubString tail = ZelCSubStringAccess::view(parent, 1, 99);
  // The parent is "ac" by now, so from index 1 just 2 - 1 = 1 character remains.
  EXPECT_EQ(1u, tail.length());
}

}  // namespace
