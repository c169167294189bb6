// Which credentials line an alias picks, what makes the lookup fail, and that the
// chosen login really reaches the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ConnectionPool.h"
#include "DaDbTest.h"
#include "ServiceConnectionSyb.h"

namespace {

using testsupport::DbrcHome;
using testsupport::LogCapture;

// Writes credentials files into a private home and looks up the alias qc in them. Server, user and
// password are the real ones of the suite's server, so a line that is picked can also be used to
// log in.
class DbrcLookupDbTest : public testsupport::DbSuite {
 protected:
  // A credentials line for the suite's server; `db` tells the lines apart.
  static std::string line(const std::string& db, const std::string& alias = "",
                          const std::string& password = "") {
    // The parameter db hides the inherited function of that name, hence the qualified calls. An
    // empty password argument means the server's own.
    std::string text = DbSuite::db().serverName() + " " + db + " " + DbSuite::db().user() + " " +
                       DbrcHome::encipher(password.empty() ? DbSuite::db().password() : password);
    // A line without this fifth field is a default line.
    if (!alias.empty()) text += " " + alias;
    return text + "\n";
  }
  DbrcHome home_;
};

struct LookupCase {
  const char* name;
  std::string dbrc;
  const char* database;  // expected database name; nullptr: the lookup fails
};

TEST_F(DbrcLookupDbTest, PicksTheAliasLineElseTheLastDefaultLine) {
  // The lines of a case differ in their database name, so the name found tells which line won.
  // With first, aliasdb for qc and last, the answer is aliasdb; without the alias line it would be
  // last.
  const LookupCase cases[] = {
      {"alias line", line("aliasdb", "qc"), "aliasdb"},
      {"default line only", line("defaultdb"), "defaultdb"},
      {"alias line between defaults", line("first") + line("aliasdb", "qc") + line("last"),
       "aliasdb"},
      {"first alias line wins", line("one", "qc") + line("two", "qc"), "one"},
      {"last of several defaults", line("first") + line("last"), "last"},
      {"another alias is no default", line("other", "nightlog") + line("defaultdb"), "defaultdb"},
      {"comment with the alias is ignored", "#" + line("commented", "qc") + line("defaultdb"),
       "defaultdb"},
      {"short and blank lines are ignored", "TESTSRV onlythree words\n\n   \n" + line("defaultdb"),
       "defaultdb"},
      {"tabs separate like blanks", "\t" + line("tabbed", "qc"), "tabbed"},
      {"alias is case-sensitive", line("upper", "QC") + line("defaultdb"), "defaultdb"},
      {"nothing usable", line("other", "nightlog") + "# TESTSRV a b c\n", nullptr},
  };
  for (const LookupCase& c : cases) {
    // The file must be there before the connection object is made, because the constructor does
    // the lookup and logs its outcome. The log capture has to start before it for the same reason.
    home_.writeDbrc(c.dbrc);
    LogCapture log;
    ServiceConnectionSyb conn("qc");
    if (!c.database) {
      EXPECT_TRUE(log.has("Could not get all connection parameters")) << c.name << log.text();
      EXPECT_EQ(-1, conn.acquire()) << c.name;
      continue;
    }
    EXPECT_TRUE(log.has("Connection parameters successfully read")) << c.name << log.text();
    EXPECT_EQ(c.database, conn.getDbName()) << c.name;
    EXPECT_EQ(db().serverName(), conn.getServerName()) << c.name;
    EXPECT_EQ(db().user(), conn.getDbUser()) << c.name;
    // The getters only show which line was read. Logging in shows that its password was deciphered
    // correctly.
    EXPECT_EQ(0, conn.acquire()) << c.name << ": the deciphered password logs in";
    conn.release();
  }
}

TEST_F(DbrcLookupDbTest, AFileOthersCanReadIsRefused) {
  // The line itself is good and the same kind of file works elsewhere in this suite, so the
  // group's read permission is the only reason for the refusal.
  home_.writeDbrc(line("aliasdb", "qc"), 0640);
  LogCapture log;
  ServiceConnectionSyb conn("qc");
  EXPECT_TRUE(log.has("ERROR [ ")) << log.text();
  EXPECT_TRUE(log.has(home_.dbrcPath())) << log.text();
  EXPECT_TRUE(log.has("chmod 600")) << log.text();
  EXPECT_EQ("", conn.getServerName());
  EXPECT_EQ(-1, conn.acquire());
}

TEST_F(DbrcLookupDbTest, AMissingFileOrHomeIsReported) {
  {
    LogCapture log;
    ServiceConnectionSyb conn("qc");
    // No file was written in this test, so the private home has none.
    EXPECT_TRUE(log.has("Could not open " + home_.dbrcPath())) << log.text();
    EXPECT_EQ(-1, conn.acquire());
  }
  // Kept so that HOME can be set again at the end for the tests that follow in this process.
  const std::string home = home_.path();
  ::unsetenv("HOME");
  LogCapture log;
  ServiceConnectionSyb conn("qc");
  EXPECT_TRUE(log.has("Could not open ")) << log.text();
  EXPECT_EQ(-1, conn.acquire());
  ::setenv("HOME", home.c_str(), 1);
}

TEST_F(DbrcLookupDbTest, APasswordThatDoesNotDecipherFailsTheLookupNamingTheAlias) {
  const std::string server = db().serverName();
  // Each field is wrong in its own way. Dropping the first digit of a good field leaves an odd
  // number of digits, while 300 times 'a' is hexadecimal and even, so only its length is against
  // it.
  const struct {
    const char* name;
    std::string field;
  } cases[] = {
      {"not hexadecimal", "zzzzzzzzzzzzzzzz"},
      {"odd length", DbrcHome::encipher(db().password()).substr(1)},
      {"too long", std::string(300, 'a')},
      // Enciphered text taken as its own field deciphers to garbage, or fails.
      {"clear password", "0123456789abcdef"},
  };
  for (const auto& c : cases) {
    // Written out by hand, because line() would encipher the field and turn it into a good one.
    home_.writeDbrc(server + " aliasdb " + db().user() + " " + c.field + " qc\n");
    LogCapture log;
    ServiceConnectionSyb conn("qc");
    if (!log.has("Could not decipher the password of alias qc")) {
      // A field that happens to decipher still must not log in.
      EXPECT_EQ(-1, conn.acquire()) << c.name;
      continue;
    }
    EXPECT_TRUE(log.has("ERROR [ ")) << c.name;
    // Taken after the lookup and before acquire(), so that a connection or statement caused by
    // acquire() would show.
    const int size = ConnectionPool::instance()->size();
    const size_t mark = journalMark();
    EXPECT_EQ(-1, conn.acquire()) << c.name;
    EXPECT_EQ(size, ConnectionPool::instance()->size()) << c.name;
    EXPECT_TRUE(batchesSince(mark).empty()) << c.name << ": no login attempted";
  }
}

}  // namespace
