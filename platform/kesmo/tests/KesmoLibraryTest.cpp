// libkesmo's own parts that need no server: server lists, parameter lists, time
// stamps and status records.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "kesmo.h"

namespace {

// Here expected is the return value of kesmoParseSrvListId: 0 for an accepted list, 1 for a
// refused one.
struct ListCase {
  const char* text;
  int expected;
};

TEST(KesmoServerList, AcceptsHostPortListsAndRefusesMalformedOnes) {
  // Blanks around an entry are allowed but not inside a host. Ports run from 1 to 65535, so 0 and
  // 65536 mark both edges. A trailing comma leaves an empty entry and is refused, while a wholly
  // empty text is a valid list of no servers.
  const ListCase cases[] = {
      {"", 0},
      {"arc1:7777", 0},
      {"arc1:7777,arc2.site-b:8888", 0},
      {" arc1:7777 , 127.0.0.1:1 ", 0},
      {"arc1", 1},
      {"arc1:", 1},
      {":7777", 1},
      {"arc1:0", 1},
      {"arc1:65536", 1},
      {"arc1:77x7", 1},
      {"arc1:7777,", 1},
      {"arc 1:7777", 1},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(c.expected, kesmoParseSrvListId("LIST_TEST", c.text)) << c.text;
  }
  EXPECT_EQ(1, kesmoParseSrvListId(nullptr, "arc1:7777"));
}

TEST(KesmoServerList, CallsWithoutAUsableListFailWithNoServer) {
  kesmoSTATUS status;
  EXPECT_EQ(kesmoSTAT_ERR_NO_SERVER, kesmoStatus("NEVER_REGISTERED", -1, 1.0f, &status));
  EXPECT_TRUE(kesmoLogCodeInStatus(&status, kesmoLOG_NO_SERVER));
  EXPECT_FALSE(kesmoSuccess(&status));

  // Registering an empty list succeeds, so the mistake shows only when the list is used. The
  // message then names the cause, which the status code alone does not.
  ASSERT_EQ(0, kesmoParseSrvListId("EMPTY_LIST", ""));
  EXPECT_EQ(kesmoSTAT_ERR_NO_SERVER, kesmoStatus("EMPTY_LIST", -1, 1.0f, &status));
  EXPECT_NE(nullptr, std::strstr(status.message, "empty"));

  EXPECT_EQ(kesmoSTAT_ERR_NO_SERVER, kesmoStatus("host", 0, 1.0f, &status))
      << "port 0 needs an empty host";
  EXPECT_EQ(nullptr, status.replyData[0]);
}

TEST(KesmoParList, HoldsSixteenParametersThatFit) {
  kesmoParList list;
  kesmoResetParArray(&list);
  // Fills the list to its limit, so the next add must fail and leave the count as it was.
  for (int i = 0; i < kesmoPAR_MAX; ++i) ASSERT_EQ(0, kesmoAddParAndVal(&list, "name", "value"));
  EXPECT_EQ(-1, kesmoAddParAndVal(&list, "one", "too many"));
  EXPECT_EQ(kesmoPAR_MAX, list.count);

  kesmoResetParArray(&list);
  EXPECT_EQ(0, list.count);
  // One character less than kesmoPAR_LEN leaves room for the terminating null; one more must be
  // refused rather than cut.
  const std::string longest(kesmoPAR_LEN - 1, 'x');
  EXPECT_EQ(0, kesmoAddParAndVal(&list, "file_id", longest.c_str()));
  EXPECT_EQ(-1, kesmoAddParAndVal(&list, "file_id", (longest + "x").c_str()))
      << "a cut value would name another file";
  EXPECT_EQ(-1, kesmoAddParAndVal(&list, "file_id", nullptr));
  // Both refused adds must leave the list untouched: one entry, still holding the longest value.
  EXPECT_EQ(1, list.count);
  EXPECT_EQ(longest, list.value[0]);
}

TEST(KesmoIsoTime, GivesTheDateTheTimeAndTheAskedFraction) {
  EXPECT_TRUE(
      std::regex_match(kesmoGenIsoTime(0), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  EXPECT_TRUE(
      std::regex_match(kesmoGenIsoTime(3), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")));
  const std::string micro = kesmoGenIsoTime(6);
  EXPECT_TRUE(std::regex_match(micro, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6})")))
      << micro;
  // The date, the T and the hour take indexes 0 to 12, so index 13 is the first colon of the time.
  EXPECT_EQ(':', micro[13]);
  // Nineteen characters of date and time, the point and six digits make 26; asking for nine digits
  // gives no more.
  EXPECT_EQ(26u, std::strlen(kesmoGenIsoTime(9))) << "precision is capped at microseconds";
}

TEST(KesmoStatusRecord, FreeStatusReleasesAndNullsReplies) {
  kesmoSTATUS status;
  // The record starts zeroed because kesmoFreeStatus goes by the reply pointers, and stray values
  // there would be released as if they were replies.
  std::memset(&status, 0, sizeof(status));
  // Made with strdup because replies are heap strings that kesmoFreeStatus releases.
  status.replyData[0] = strdup("FileStatus x");
  status.replyData[1] = strdup("second");
  kesmoFreeStatus(&status);
  EXPECT_EQ(nullptr, status.replyData[0]);
  EXPECT_EQ(nullptr, status.replyData[1]);
  kesmoFreeStatus(&status);  // a second call is harmless

  // A log code is looked for within the message text. The empty code must count as absent,
  // although a plain substring search would find it in any text.
  std::strcpy(status.message, "refused: KESMO_ER_DAPI_BAD_FILE: empty");
  EXPECT_TRUE(kesmoLogCodeInStatus(&status, "KESMO_ER_DAPI_BAD_FILE"));
  EXPECT_FALSE(kesmoLogCodeInStatus(&status, "KESMO_ER_UNAVAIL_FILE"));
  EXPECT_FALSE(kesmoLogCodeInStatus(&status, ""));
  EXPECT_NE(nullptr, kesmoVersion());
}

}  // namespace
