#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CZelUtilsPasswd.h"
#include "DbrcFixture.h"

namespace {

using dbrctest::encipher;

// Lines that the connection layer's and the media tools' readers accept as well.
std::string fixture() {
  // 1100 characters: read as a junk line of 1023 and a line holding the entry.
  std::string longLine = "JUNK" + std::string(1019, 'x') + "SRVX dbX userX " + encipher("pwX");
  longLine.append(1100 - longLine.size(), ' ');
  return "\"SRV A\" \"db one\" \"user x\" " + encipher("pw quoted") + "\n" + "SRV3 db3 user3\n" +
         "SRVE dbE1 userE1 " + encipher("pwE1") + " alias\n" + "SRVE dbE2 userE2 " +
         encipher("pwE2") + "\n" + "#SRVH dbH userH " + encipher("pwH") + "\n" +
         "SRVQ dbQ us\"er " + encipher("pwQ") + "\n" + "SRVU dbU userU zz\n" + "SRVL dbL " +
         std::string(256, 'u') + " " + encipher("pwLong") + "\n" + "SRVL dbL userL " +
         encipher("pwL") + "\n" + longLine + "\n";
}

TEST(CZelUtilsPasswdTest, FindsTheLineOfServerAndDatabase) {
  dbrctest::DbrcHome home;
  home.write(fixture());
  struct Case {
    const char* server;
    const char* database;
    int result;
    const char* user;
    const char* password;
  } cases[] = {
      {"SRV A", "db one", 0, "user x", "pw quoted"},  // quoted fields keep their blanks
      {"SRV3", "db3", 1, "", ""},                     // three fields are never taken
      {"SRVE", "", 0, "userE1", "pwE1"},              // empty database: first line of server
      {"SRVE", "dbE2", 0, "userE2", "pwE2"},
      {"SRVH", "dbH", 1, "", ""},  // "#SRVH" is no comment, just another server
      {"#SRVH", "dbH", 0, "userH", "pwH"},
      {"SRVQ", "dbQ", 0, "us\"er", "pwQ"},  // a quote inside an unquoted field stays
      {"SRVU", "dbU", 1, "userU", ""},      // undecipherable: user set, password empty
      {"SRVL", "dbL", 0, "userL", "pwL"},   // a 256-character field makes its line no match
      {"SRVX", "dbX", 0, "userX", "pwX"},   // the rest of an 1100-character line
      {"srve", "dbE1", 1, "", ""},
      {"SRVE", "dbE3", 1, "", ""},
  };
  for (const Case& c : cases) {
    CZelUtilsPasswd reader;
    std::string user = "stale";
    std::string password = "stale";
    EXPECT_EQ(c.result, reader.dbrc_read(c.server, c.database, user, password, ".dbrc"))
        << c.server;
    EXPECT_EQ(c.user, user) << c.server;
    // Never show a deciphered password in a failure message.
    EXPECT_TRUE(password == c.password) << c.server << ": password differs";
  }
}

TEST(CZelUtilsPasswdTest, SplitsAnOverlongLineAtExactly1023Characters) {
  dbrctest::DbrcHome home;
  for (int shift : {-1, 1}) {
    std::string junk = "JUNK" + std::string(1019 + shift, 'x');
    home.write(junk + "SRVX dbX userX " + encipher("pwX") + "\n");
    CZelUtilsPasswd reader;
    std::string user, password;
    EXPECT_EQ(1, reader.dbrc_read("SRVX", "dbX", user, password, ".dbrc")) << shift;
  }
}

TEST(CZelUtilsPasswdTest, RefusesAFileOpenToOthersOrMissing) {
  dbrctest::DbrcHome home;
  for (unsigned mode : {0640u, 0604u, 0660u}) {
    home.write("SRVE dbE1 userE1 " + encipher("pwE1") + "\n", mode);
    CZelUtilsPasswd reader;
    std::string user = "stale", password = "stale";
    EXPECT_EQ(1, reader.dbrc_read("SRVE", "dbE1", user, password, ".dbrc")) << std::oct << mode;
    EXPECT_EQ("", user);
    EXPECT_TRUE(password.empty());
  }
  CZelUtilsPasswd reader;
  std::string user, password;
  EXPECT_EQ(1, reader.dbrc_read("SRVE", "dbE1", user, password, "missing"));

  if (::getuid() != 0) GTEST_SKIP() << "giving the file away needs root";
  home.write("SRVE dbE1 userE1 " + encipher("pwE1") + "\n");
  ASSERT_EQ(0, ::chown(home.path().c_str(), 65534, 65534));
  EXPECT_EQ(1, reader.dbrc_read("SRVE", "dbE1", user, password, ".dbrc"));
  EXPECT_EQ("", user);
}

TEST(CZelUtilsPasswdTest, WithoutHomeLooksInTheWorkingDirectory) {
  dbrctest::DbrcHome home;
  home.write("SRVE dbE1 userE1 " + encipher("pwE1") + "\n");
  char previous[4096];
  ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
  ASSERT_EQ(0, ::chdir(home.home().c_str()));
  ::unsetenv("HOME");
  CZelUtilsPasswd reader;
  std::string user, password;
  const int result = reader.dbrc_read("SRVE", "dbE1", user, password, ".dbrc");
  ASSERT_EQ(0, ::chdir(previous));
  EXPECT_EQ(0, result);
  EXPECT_EQ("userE1", user);
}

}  // namespace
