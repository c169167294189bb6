// The pages name every option the client program accepts, read from its own option
// table, so that pages and program cannot drift apart.
#include "KesmoClientOptions.h"
#include "kesmoTextPages.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The option as a word of its own: "-r" but not "-rx", "--retrieve" but not
// "--retrieved".
bool names(const std::string& page, const std::string& option) {
  return std::regex_search(page, std::regex("(^|[ \\[(|])" + option + "([^A-Za-z0-9-]|$)"));
}

TEST(ClientPagesTest, ShortPageNamesEveryShortOption) {
  const std::string page = _kesmoManPage();
  for (const char* p = kesmoClientShortOptions; *p != '\0'; ++p) {
    if (*p == ':') continue;
    EXPECT_TRUE(names(page, std::string("-") + *p)) << "-" << *p;
  }
  // Options without a short form are named by their long name on both pages.
  for (const option* o = kesmoClientLongOptions; o->name != nullptr; ++o) {
    if (o->val >= 256) {
      EXPECT_TRUE(names(page, std::string("--") + o->name)) << o->name;
    }
  }
}

TEST(ClientPagesTest, LongPageNamesEveryLongOption) {
  const std::string page = _kesmoManPageX();
  for (const option* o = kesmoClientLongOptions; o->name != nullptr; ++o) {
    EXPECT_TRUE(names(page, std::string("--") + o->name)) << o->name;
    if (o->val < 256) {
      // and its short form beside it
      EXPECT_TRUE(names(page, "\\(-" + std::string(1, static_cast<char>(o->val)) + "\\)"))
          << o->name;
    }
  }
}

TEST(ClientPagesTest, PagesNameTheServerListAndExitCodes) {
  for (const std::string page : {_kesmoManPage(), _kesmoManPageX()}) {
    EXPECT_NE(std::string::npos, page.find("host:port,host:port,..."));
    EXPECT_NE(std::string::npos, page.find("KESMO_SERVERS"));
    EXPECT_NE(std::string::npos, page.find("KESMO_ER_"));
  }
}

}  // namespace
