/*
 * Checks dbrc_get against .dbrc files written to temporary directories, with stored passwords made
 * by DbrcHome::encipher. The fixture points HOME at its own directory before each test. The test
 * of refused modes calls dbrc_get directly with batch off; the others go through lookup, whose
 * batch mode turns a missing line into -7 instead of a prompt.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files.h"
#include "DbrcHome.h"
#include "TempDir.h"
#include "dbMessage.h"
#include "dbrc.h"

namespace {

using testsupport::DbrcHome;

struct Lookup {
  int result;
  std::string user;
  std::string password;
  std::string message;
};

Lookup lookup(const char* server, const char* database) {
  // Emptied first, so that out.message holds only what this call reports.
  msg_clear(db_msg);
  // Deliberately invalid non-null pointers: if dbrc_get failed without setting them to null, the
  // checks below would notice.
  char* user = reinterpret_cast<char*>(1);
  char* password = reinterpret_cast<char*>(1);
  Lookup out;
  out.result = dbrc_get(server, database, 1, &user, &password);
  out.user = user ? user : "";
  out.password = password ? password : "";
  out.message = db_msg;
  if (out.result != 0) {
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(password, nullptr);
  }
  free(user);
  free(password);
  return out;
}

class DbrcGet : public ::testing::Test {
 protected:
  void SetUp() override { setenv("HOME", home_.path().c_str(), 1); }
  void write(const std::string& text, unsigned mode = 0600) {
    testsupport::writeFile(home_.file(".dbrc"), text, mode);
    // Sets the exact mode, whatever the umask or an earlier file's mode left.
    chmod(home_.file(".dbrc").c_str(), mode);
  }
  testsupport::TempDir home_;
};

TEST_F(DbrcGet, FindsTheFirstLineNamingServerAndDatabase) {
  // The space would split the password into two tokens if it were stored as it is; enciphered, it
  // has to pass as one field and come back whole.
  const std::string secret = DbrcHome::encipher("s3cret pw");
  struct Case {
    std::string file;
    const char* server;
    const char* database;
    int result;
    std::string user;
  };
  const Case cases[] = {
      {"SRV brel alice " + secret + "\n", "SRV", "brel", 0, "alice"},
      // An alias as fifth token does not matter.
      {"SRV brel alice " + secret + " BRELREP\n", "SRV", "brel", 0, "alice"},
      // Three tokens never match; a tab separates; the first match wins.
      {"SRV brel carol\nSRV\tbrel\talice\t" + secret + "\nSRV brel bob " + secret + "\n", "SRV",
       "brel", 0, "alice"},
      // Names are exact and case-sensitive.
      {"srv brel alice " + secret + "\nSRV brel2 alice " + secret + "\n", "SRV", "brel", -7, ""},
      {"SRV brel carol\n", "SRV", "brel", -7, ""},
      // A null server and database are "SYBASE" and "-".
      {"SYBASE - dave " + secret + "\n", nullptr, nullptr, 0, "dave"},
  };
  for (const Case& c : cases) {
    write(c.file);
    Lookup got = lookup(c.server, c.database);
    EXPECT_EQ(got.result, c.result) << c.file;
    EXPECT_EQ(got.user, c.user) << c.file;
    // The expected password follows from the result, so a failed lookup must also leave it empty.
    EXPECT_EQ(got.password, c.result == 0 ? "s3cret pw" : "") << c.file;
  }
}

TEST_F(DbrcGet, NoLineInBatchModeNamesServerAndDatabase) {
  Lookup got = lookup("SRV", "brel");  // no file at all
  EXPECT_EQ(got.result, -7);
  EXPECT_EQ(got.message, "Entry not found in .dbrc for server 'SRV' database 'brel'.");
}

TEST_F(DbrcGet, AFileOthersCanReadIsRefusedWithoutAPrompt) {
  // Each mode adds a single read bit to 0600: 0640 for the group, 0604 for others.
  for (unsigned mode : {0640u, 0604u}) {
    write("SRV brel alice " + DbrcHome::encipher("pw") + "\n", mode);
    msg_clear(db_msg);
    char* user = nullptr;
    char* password = nullptr;
    // Not batch: a prompt would fail on the test's standard input with -5.
    EXPECT_EQ(dbrc_get("SRV", "brel", 0, &user, &password), -9);
    EXPECT_EQ(user, nullptr);
    // With start position 0, rfind can match only at the beginning. A prefix is compared because
    // searchFile appends the check's own explanation.
    EXPECT_EQ(std::string(db_msg).rfind("Mode or ownership of file .dbrc incorrect.", 0), 0u)
        << db_msg;
  }
}

TEST_F(DbrcGet, AFieldThatDoesNotDecipherFailsWithoutShowingIt) {
  // Valid hexadecimal of whole blocks that deciphers to a padding count above 7, and
  // a field that is not hexadecimal at all.
  for (std::string field :
       {std::string("00112233445566778899aabbccddeeff"), std::string("nothexnothexnoth")}) {
    write("SRV brel alice " + field + "\n");
    Lookup got = lookup("SRV", "brel");
    EXPECT_EQ(got.result, -3) << field;
    EXPECT_NE(got.message.find("'SRV'"), std::string::npos) << got.message;
    EXPECT_NE(got.message.find("'brel'"), std::string::npos) << got.message;
    // The message may name the server and database, but neither the stored field nor the user.
    EXPECT_EQ(got.message.find(field), std::string::npos) << got.message;
    EXPECT_EQ(got.message.find("alice"), std::string::npos) << got.message;
  }
}

TEST_F(DbrcGet, WithoutHomeTheFileIsInTheCurrentDirectory) {
  testsupport::TempDir work;
  testsupport::writeFile(work.file(".dbrc"), "SRV brel erin " + DbrcHome::encipher("pw") + "\n",
                         0600);
  chmod(work.file(".dbrc").c_str(), 0600);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  // SetUp sets HOME again for the next test of this fixture.
  unsetenv("HOME");
  Lookup got = lookup("SRV", "brel");
  // The working directory belongs to the whole process, so it is put back before the results are
  // examined.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.user, "erin");
  EXPECT_EQ(got.password, "pw");
}

}  // namespace
