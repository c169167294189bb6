// The coordinate texts of the summary files.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "mqContent.h"

namespace {

TEST(VarnockCoordinate, TextsAsATable) {
  struct Case {
    int milliarcseconds;
    bool rightAscension;
    std::string text;
  };
  const Case cases[] = {
      {-1800000, false, "-0:30:0.0"},
      {1800000, false, "00:30:0.0"},
      {-45000000, false, "-12:30:0.0"},
      {27000000, true, "00:30:0.0"},  // hours: divided by 15
      {-27000000, true, "-0:30:0.0"},
      {1234, false, "00:00:1.2"},
      // The unread value, whose magnitude no int holds: an empty field.
      {INT_MIN, false, ""},
      {INT_MIN, true, ""},
      {INT_MIN + 1, false, "-596:31:23.6"},
  };
  for (const Case& c : cases) {
    char text[32];
    formatCoordinate(c.milliarcseconds, c.rightAscension, text, sizeof text);
    EXPECT_EQ(text, c.text) << c.milliarcseconds << (c.rightAscension ? " RA" : " DEC");
  }
}

}  // namespace
