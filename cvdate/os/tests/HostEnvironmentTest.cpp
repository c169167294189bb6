/*
 * Compares the host, user and process calls with what the system itself reports, and the
 * environment calls with variables the tests set and unset. Each test removes its variable from
 * the process environment, which all tests here share.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostEnvironment.h"
#include "osExtern.h"

namespace {

TEST(HostEnvironmentTest, HostNameMatchesTheSystem) {
  struct utsname u;
  ASSERT_EQ(0, uname(&u));
  const char *name = GetHostName();
  ASSERT_NE(nullptr, name);
  EXPECT_STREQ(u.nodename, name);
  // The short buffer has 32 bytes, so at most 31 characters remain before the terminator.
  EXPECT_EQ(std::string(u.nodename).substr(0, 31), std::string(oshostname()));
}

TEST(HostEnvironmentTest, AddressListIsDottedQuadsWithBlanks) {
  const char *ips = oshostip();
  if (!ips) GTEST_SKIP() << "host name does not resolve to IPv4 here";
  std::string s(ips);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(' ', s.back());
  EXPECT_LT(s.size(), 256u);
  EXPECT_EQ(std::string::npos, s.find_first_not_of("0123456789. "));
}

TEST(HostEnvironmentTest, UserAndProcess) {
  EXPECT_EQ(static_cast<int>(getpid()), oshpid());
  const char *user = oshuser();
  ASSERT_NE(nullptr, user);
  EXPECT_FALSE(std::string(user).empty());
}

TEST(HostEnvironmentTest, EnvironmentLookup) {
  setenv("CVDATE_HOST_VAR", "value 1", 1);
  const char *plain = oshenv("CVDATE_HOST_VAR", nullptr);
  ASSERT_NE(nullptr, plain);
  EXPECT_STREQ("value 1", plain);
  EXPECT_EQ(0, oserror);
  // The leading "$" is skipped before the lookup and the table argument is ignored, so both
  // spellings find the same variable.
  EXPECT_STREQ("value 1", oshenv("$CVDATE_HOST_VAR", "table"));
  unsetenv("CVDATE_HOST_VAR");
  EXPECT_EQ(nullptr, oshenv("CVDATE_HOST_VAR", nullptr));
}

TEST(HostEnvironmentTest, EnvironmentCannotBeSet) {
  // Unset first, so that the null at the end shows oshset left the environment alone.
  unsetenv("CVDATE_HOST_SET");
  EXPECT_EQ(-1, oshset("CVDATE_HOST_SET", "x"));
  EXPECT_EQ(-1, oserror);
  EXPECT_STREQ("putenv not accessible...", oserrmsg);
  EXPECT_EQ(nullptr, std::getenv("CVDATE_HOST_SET"));
}

}  // namespace
