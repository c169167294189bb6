// The dbserver program's subcommands as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "DbServer.h"
#include "TdsClient.h"
#include "Files.h"
#include "TempDir.h"

using testsupport::runProgram;
using testsupport::TempDir;

namespace {

// Runs the server binary, whose path the build supplies as DBSERVER_BIN, and judges it by exit
// status, output and the files it leaves. In the cases tested for an exact status, 0 means
// success, 2 a usage error or an unacceptable argument, and 1 a refused operation. A server needs
// two things before serve can start: a data directory made by init and a logins file written by
// add-login. The last test lets the DbServer fixture prepare both and changes the logins file
// afterwards.
const std::string BIN = DBSERVER_BIN;

// The password travels through standard input, not on the command line. 1000 iterations are
// accepted while 999 are refused in a test below, so this low count keeps the hashing quick.
// Output goes to a local string when the caller does not ask for it.
int addLogin(const std::string& logins, const std::string& user, const std::string& password,
             std::string* out = nullptr) {
  std::string ignored;
  return runProgram({BIN, "add-login", "--logins", logins, "--iterations", "1000", user},
                    password + "\n", out ? out : &ignored);
}

TEST(DbServerProgram, HelpAndUsageErrors) {
  std::string out;
  EXPECT_EQ(runProgram({BIN, "--help"}, "", &out), 0);
  for (const char* word : {"init", "serve", "add-login", "--port-file", "--test-hooks"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
  EXPECT_EQ(runProgram({BIN, "serve", "--help"}, "", &out), 0);
  // An unknown subcommand, an unknown option and no subcommand at all count alike as usage errors.
  EXPECT_EQ(runProgram({BIN, "frobnicate"}, "", &out), 2);
  EXPECT_EQ(runProgram({BIN, "serve", "--bogus"}, "", &out), 2);
  EXPECT_NE(out.find("--bogus"), std::string::npos);
  EXPECT_EQ(runProgram({BIN}, "", &out), 2);
}

TEST(DbServerProgram, InitRefusesANonEmptyDirectory) {
  TempDir dir("init");
  std::filesystem::create_directory(dir.file("data"));
  testsupport::writeFileAtomically(dir.file("data/precious"), "keep me");
  std::string out;
  EXPECT_EQ(runProgram({BIN, "init", "--data", dir.file("data")}, "", &out), 1);
  EXPECT_NE(out.find("not an empty directory"), std::string::npos) << out;
  // The refusal must come before anything in the directory is touched.
  EXPECT_EQ(testsupport::readFile(dir.file("data/precious")), "keep me");
}

TEST(DbServerProgram, FailedInitLeavesNothingBehind) {
  TempDir dir("init");
  // The misspelt keyword makes the schema script fail while init is at work.
  testsupport::writeFileAtomically(dir.file("bad.sql"), "create tabel oops (k int)\ngo\n");
  std::string out;
  EXPECT_NE(runProgram({BIN, "init", "--data", dir.file("data"), "--schema", dir.file("bad.sql")},
                       "", &out),
            0);
  EXPECT_NE(out.find("bad.sql"), std::string::npos) << out;
  // A half-made directory would make the next init fail, because init refuses one that is not
  // empty.
  EXPECT_FALSE(std::filesystem::exists(dir.file("data")));
}

TEST(DbServerProgram, AddLoginKeepsTheFileOwnerOnlyAndReplacesUsers) {
  TempDir dir("logins");
  std::string logins = dir.file("logins");
  ASSERT_EQ(addLogin(logins, "alice", "first"), 0);
  ASSERT_EQ(addLogin(logins, "bob", "second"), 0);
  // The second entry for alice must replace the first one, while bob's stays in between.
  ASSERT_EQ(addLogin(logins, "alice", "third"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(logins.c_str(), &st), 0);
  // The full mask is compared, so the owner must have read and write permission and nobody else
  // any.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = testsupport::readFile(logins);
  // None of the passwords may appear as plain text, the replaced one included.
  for (const char* secret : {"first", "second", "third"})
    EXPECT_EQ(text.find(secret), std::string::npos);
  size_t alices = 0;
  // The newline ties the match to the start of a line, so a longer name that ends in alice is not
  // counted. Each search starts one past the last hit, which keeps the loop moving.
  for (size_t p = text.find("\nalice:"); p != std::string::npos; p = text.find("\nalice:", p + 1))
    ++alices;
  EXPECT_EQ(alices, 1u);
  std::string out;
  EXPECT_EQ(addLogin(logins, "bad name", "x", &out), 2);
  // A password field in the login record holds 30 bytes, so 31 characters could never be sent by a
  // client.
  EXPECT_EQ(addLogin(logins, "carol", std::string(31, 'p'), &out), 2);
}

// The values are long enough to live on the heap, where a read after they are gone shows.
TEST(DbServerProgram, AddLoginChecksIterations) {
  TempDir dir("logins");
  std::string logins = dir.file("logins");
  // Leading zeros are allowed, so the first value reads as 1000. The second has the same digits
  // with a letter after them, which shows that the whole text must be a number. The last two are
  // plain numbers outside the accepted range.
  struct Case {
    std::string iterations;
    int status;
  } cases[] = {{"000000000000000000000000001000", 0},
               {"000000000000000000000000001000x", 2},
               {"", 2},
               {"999", 2},
               {"10000001", 2}};
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(
        runProgram({BIN, "add-login", "--logins", logins, "--iterations", c.iterations, "alice"},
                   "pw\n", &out),
        c.status)
        << "'" << c.iterations << "': " << out;
  }
}

TEST(DbServerProgram, ServeRefusesLoginsOthersCanRead) {
  TempDir dir("serve");
  std::string out;
  // The schema directory holds no scripts here, so init makes a data directory without any schema.
  ASSERT_EQ(
      runProgram({BIN, "init", "--data", dir.file("data"), "--schema-dir", dir.path()}, "", &out),
      0)
      << out;
  std::string logins = dir.file("logins");
  ASSERT_EQ(addLogin(logins, "alice", "pw"), 0);
  ::chmod(logins.c_str(), 0644);
  // The file was made readable for everyone just above. The refusal must name the file and the
  // command that puts it right.
  EXPECT_EQ(
      runProgram({BIN, "serve", "--data", dir.file("data"), "--logins", logins}, "", &out, 10000),
      1);
  EXPECT_NE(out.find(logins), std::string::npos) << out;
  EXPECT_NE(out.find("chmod 600"), std::string::npos) << out;
  // Not a data directory at all.
  ::chmod(logins.c_str(), 0600);
  // With the mode put back, the missing data directory is the only reason left to refuse.
  EXPECT_EQ(runProgram({BIN, "serve", "--data", dir.file("nothing"), "--logins", logins}, "", &out,
                       10000),
            1);
  EXPECT_NE(out.find("dbserver init"), std::string::npos) << out;
}

TEST(DbServerProgram, SigtermStopsTheServerCleanly) {
  TempDir dir("serve");
  std::string out;
  ASSERT_EQ(
      runProgram({BIN, "init", "--data", dir.file("data"), "--schema-dir", dir.path()}, "", &out),
      0)
      << out;
  ASSERT_EQ(addLogin(dir.file("logins"), "alice", "pw"), 0);
  testsupport::ChildProcess::Options options;
  options.outputPath = dir.file("log");
  // Port 0 lets the system choose a free port, so tests can run side by side; the port file tells
  // which one it was.
  testsupport::ChildProcess serve(
      {BIN, "serve", "--data", dir.file("data"), "--logins", dir.file("logins"), "--port", "0",
       "--port-file", dir.file("port")},
      options);
  // The port file is the sign that the server has started. The loop sleeps at most 2000 times 5
  // ms, about 10 seconds.
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir.file("port")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(std::filesystem::exists(dir.file("port"))) << testsupport::readFile(dir.file("log"));
  int port = std::stoi(testsupport::readFile(dir.file("port")));
  EXPECT_GT(port, 0);
  int status = serve.stop();
  // WIFEXITED separates a normal exit from death by a signal. SIGTERM kills a process by default,
  // so the server has to handle it and return 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(testsupport::readFile(dir.file("log")).find("stopped"), std::string::npos);
}

// A replaced login takes effect at the next start; the old password is refused.
TEST(DbServerProgram, ReplacedPasswordAfterRestart) {
  testsupport::DbServer server;
  // This changes only the file; the running server is restarted before the new password is tried.
  ASSERT_EQ(addLogin(server.dir() + "/logins", server.user(), "newpassword"), 0);
  server.restart();
  testsupport::TdsClient::Login l;
  l.server = server.serverName();
  l.user = server.user();
  // The fixture still returns the password it was set up with, which is now the old one.
  l.password = server.password();
  EXPECT_EQ(testsupport::TdsClient::tryConnect(l, nullptr, nullptr), nullptr);
  l.password = "newpassword";
  EXPECT_NE(testsupport::TdsClient::tryConnect(l, nullptr, nullptr), nullptr);
}

}  // namespace
