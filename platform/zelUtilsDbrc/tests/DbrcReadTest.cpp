#include <gtest/gtest.h>

#include <string>

#include "DbrcFixture.h"
#include "dbrc_read.h"

namespace {

using dbrctest::encipher;

struct Answer {
  int result;
  std::string user;
  std::string pw;
  std::string msg;
};

Answer lookup(const char* server, const char* database) {
  char user[256] = "stale";
  char pw[256] = "stale";
  char msg[1024] = "stale";
  const int result = dbrc_read(server, database, user, pw, msg);
  return {result, user, pw, msg};
}

TEST(DbrcReadTest, ResultsAndReasons) {
  dbrctest::DbrcHome home;
  const std::string path = home.path();
  home.write("ZEBSRV observations zuser " + encipher("zpass") + "\n" +
             "dravel username duser zz\n");
  struct Case {
    const char* server;
    const char* database;
    int result;
    const char* user;
    const char* pw;
    std::string msg;
  } cases[] = {
      {"ZEBSRV", "observations", 0, "zuser", "zpass", ""},
      {"ZEBSRV", "archive", 1, "", "",
       "No entry for server ZEBSRV and database archive in " + path + "."},
      {"dravel", "username", 3, "duser", "",
       "Password field of server dravel and database username in " + path +
           " cannot be deciphered."},
  };
  for (const Case& c : cases) {
    const Answer answer = lookup(c.server, c.database);
    EXPECT_EQ(c.result, answer.result) << c.database;
    EXPECT_EQ(c.user, answer.user) << c.database;
    EXPECT_TRUE(answer.pw == c.pw) << c.database << ": password differs";
    EXPECT_EQ(c.msg, answer.msg);
    EXPECT_EQ(std::string::npos, answer.msg.find("zpass"));
  }
}

TEST(DbrcReadTest, RefusesAFileOpenToOthersWithTheFix) {
  dbrctest::DbrcHome home;
  const std::string path = home.path();
  home.write("ZEBSRV observations zuser " + encipher("zpass") + "\n", 0644);
  const Answer answer = lookup("ZEBSRV", "observations");
  EXPECT_EQ(2, answer.result);
  EXPECT_EQ("", answer.user);
  EXPECT_TRUE(answer.pw.empty());
  EXPECT_EQ("Mode or ownership of file " + path + " incorrect. Fix it with: chmod 600 " + path,
            answer.msg);
}

TEST(DbrcReadTest, MissingFile) {
  dbrctest::DbrcHome home;
  const Answer answer = lookup("ZEBSRV", "observations");
  EXPECT_EQ(1, answer.result);
  EXPECT_EQ("Cannot read credentials file " + home.path() + ": no such file.", answer.msg);
}

}  // namespace
