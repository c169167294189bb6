// The server's command line, run as a child process.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "QuzFixture.h"
#include "ScopedEnv.h"

namespace {

using quztest::contains;

// A full copy of the program's usage text. It is looked for in one piece, so a change to the
// wording or spacing of either copy fails the test until the other follows.
const std::string USAGE =
    "\nUsage: quz [command_line_option]*\n\nCommand line options:\n     -subscribe "
    "<user@host:/dir>\n     -quzhost   <host>\n     -quzid     <string>\n     -quzdata   <dir>\n "
    "    -polldir   <dir>\n     -baddir    <dir>\n     -logpath   <dir>\n     -checkcmd  <fits "
    "check command>\n     -id        <string>\n     -backlog   {1|0}\n     -backsince "
    "<YYYY-MM-DD>\n     -backto    <YYYY-MM-DD>\n     -filetype  {ALL | FITS | PAF | LOG | "
    "OTH}\n     -logdb     {1|0}\n     -verbose   {0|1|2}\n     -use-threads {0|1}\n     "
    "-version\n";

class QuzCommandLineTest : public quztest::QuzFixture {};

TEST_F(QuzCommandLineTest, UsageErrorsAndTheVersion) {
  // Each row checks one piece of output, which is why "-filetype fits" appears twice: once for its
  // own message and once for the usage text after it. The lower-case value also shows that file
  // types are matched by case. An option without its value fails both alone and after a good pair.
  const struct {
    std::vector<std::string> args;
    bool ok;
    std::string output;
  } cases[] = {
      {{"-nosuch", "1"}, false, USAGE},
      {{"-verbose"}, false, USAGE},
      {{"-quzdata", ".", "-verbose"}, false, USAGE},
      {{"-subscribe", "userhost:/dir"}, false, USAGE},
      {{"-subscribe", "user@host"}, false, USAGE},
      {{"-filetype", "fits"}, false, "Invalid argument fits for -filetype option"},
      {{"-filetype", "fits"}, false, USAGE},
      {{"-version", "x", "-nosuch"}, true, "quz: version: 4.3.7\n"},
      {{"-version"}, true, "quz: version: 4.3.7\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {QUZ_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    const int rc = testsupport::runProgram(argv, "", &out);
    // Only zero against non-zero is compared, not the exact status.
    EXPECT_EQ(c.ok, rc == 0) << c.args[0] << " " << rc;
    EXPECT_TRUE(contains(out, c.output)) << c.args[0] << "\n" << out;
  }
}

// Disk settings are checked before anything is built: the refusal is on the
// terminal, and no log or pid file was made.
TEST_F(QuzCommandLineTest, InvalidDiskSettingsStopTheStartOnTheTerminal) {
  // Nothing creates this directory, so the secondary data setting is invalid and the start is
  // refused.
  const std::string absent = dir_ / "absent";
  testsupport::ScopedEnv secondary("QUZ_SECONDARY_DATA", absent.c_str());
  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "quz.out";
  testsupport::ChildProcess quz({QUZ_PROGRAM, "-quzdata", dir_ / "data", "-polldir", dir_ / "poll",
                                 "-baddir", dir_ / "bad", "-logpath", dir_ / "log"},
                                o);
  EXPECT_NE(0, quz.wait(10000));
  EXPECT_TRUE(contains(testsupport::readFile(dir_ / "quz.out"), "can't start quz"))
      << testsupport::readFile(dir_ / "quz.out");
  // The fixture made the log directory, so an empty listing means that the server wrote nothing
  // there before it stopped.
  EXPECT_TRUE(testsupport::entryNames(dir_ / "log").empty());
}

// Holds a whole conversation with a real server process: connect, supply, then shut down. With -id
// X the task becomes QUZ-wshost-X, and that name must appear in the messages' receiver field and
// in the pid file, while the clients file is called quz-X.clients.
TEST_F(QuzCommandLineTest, AnIdNamesTheTaskAndTheClientsFileAndShutdownEndsTheServer) {
  testsupport::ChildProcess::Options o;
  o.outputPath = dir_ / "quz.out";
  testsupport::ChildProcess quz(
      {QUZ_PROGRAM, "-quzdata", dir_ / "data", "-polldir", dir_ / "poll", "-baddir", dir_ / "bad",
       "-logpath", dir_ / "log", "-id", "X", "-filetype", "FITS", "-verbose", "1"},
      o);
  const std::string client = makeDir("clients/PELNOVEMC-wshost-KVT");
  // The sequence number is given by hand and keeps the messages in order. Each file is put into
  // place in one step because the server is polling meanwhile and must not read half a message.
  auto put = [&](int seq, const std::string& suffix, const std::string& content) {
    testsupport::writeFileAtomically(dir_ / ("poll/.rcp," + std::to_string(seq) +
                                             ",0,xxx,PELNOVEMC-wshost-KVT,QUZ-wshost-X." + suffix),
                                     content, 0600);
  };
  // The connect message comes first: it tells the server the client's account and directory, which
  // the SUPPLY message after it does not carry.
  put(1, "ctrl", "PELNOVEMC-wshost-KVT\t" + quztest::ownUser() + "@wshost:" + client + "\n");
  put(2, "plain", "SUPPLY\ts3cret");
  const std::string clients = dir_ / "poll/quz-X.clients";
  // The server runs at its own pace, so the test waits for the file instead of reading it at once.
  ASSERT_TRUE(testsupport::waitFor([&] { return ::access(clients.c_str(), R_OK) == 0; }))
      << testsupport::readFile(dir_ / "quz.out");
  EXPECT_TRUE(contains(testsupport::readFile(clients), " PELNOVEMC-wshost-KVT "));
  EXPECT_EQ(0, ::access((dir_ / "log/QUZ-wshost-X.pid").c_str(), R_OK));
  put(3, "plain", "SHUTDOWN");
  // A shutdown by message is a normal end: status 0, and the pid file seen above is gone
  // afterwards.
  EXPECT_EQ(0, quz.wait(10000));
  EXPECT_NE(0, ::access((dir_ / "log/QUZ-wshost-X.pid").c_str(), R_OK));
}

}  // namespace
