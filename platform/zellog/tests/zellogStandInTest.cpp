#include <gtest/gtest.h>
#include <regex>

#include "SyslogReceiver.h"
#include "TempDir.h"
#include "zellog.h"

namespace {

TEST(ZellogStandInTest, DatagramsCarryPriorityFieldsAndHonourTheLowestPriority) {
  testsupport::TempDir dir;
  testsupport::SyslogReceiver syslog(dir.path());
  zellogInitialize(ZELLOG_LOGMESSAGES, nullptr);
  zellogSetDefaultComponent("probe");
  zellogSetDefaultHost("wshost");
  zellogSetLowestLoggedPriority(ZELLOG_INFO);
  zellogSetDefaultPriority(ZELLOG_WARNING);
  zellogMessage("%s %d", "disk", 42);
  zellogSetDefaultPriority(ZELLOG_DEBUG);
  zellogMessage("not sent");
  zellogErrorMessage("broken");
  auto got = syslog.receive();
  ASSERT_EQ(2u, got.size());
  EXPECT_TRUE(std::regex_match(
      got[0],
      std::regex(R"(<12>\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Warning\] wshost probe - disk 42)")))
      << got[0];
  EXPECT_NE(std::string::npos, got[1].find("<11>")) << got[1];
  EXPECT_NE(std::string::npos, got[1].find("[Error] wshost probe - broken"));
}

TEST(ZellogStandInTest, PriorityNamesAndTextLimit) {
  int p = -1;
  EXPECT_EQ(0, zellogStringToPriority("warning", &p));
  EXPECT_EQ(ZELLOG_WARNING, p);
  EXPECT_EQ(-1, zellogStringToPriority("Loud", &p));
  EXPECT_STREQ("Critical", zellogPriorityToString(2));
  testsupport::TempDir dir;
  testsupport::SyslogReceiver syslog(dir.path());
  zellogInitialize(ZELLOG_LOGMESSAGES, nullptr);
  zellogSetLowestLoggedPriority(ZELLOG_DEBUG);
  zellogMessage("%s", std::string(300, 'x').c_str());
  auto got = syslog.receive();
  ASSERT_EQ(1u, got.size());
  EXPECT_NE(std::string::npos, got[0].find(" " + std::string(160, 'x')));
  EXPECT_EQ(std::string::npos, got[0].find(std::string(161, 'x')));
}

}  // namespace
