// The skeleton through a tool built on it, run as a child process in a private
// working directory (its log files land there).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "ChildProcess.h"
#include "DbServer.h"
#include "BrelDbTest.h"
#include "Files.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace {

struct ToolRun {
  int status;
  std::string output;
};

// A missing file reads as empty, so a log that was never created and one with nothing in it
// compare alike.
std::string fileOrEmpty(const std::string& path) {
  return access(path.c_str(), F_OK) == 0 ? testsupport::readFile(path) : "";
}

// Moves the whole test process into a fresh directory for each test, so relative names such as
// Skeltool.log mean the same file to the test and to the tool it starts. The working directory is
// process-wide: tests of this fixture cannot share a process in parallel.
class SkeletonTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the move: TearDown goes back there, and only after that does work_ go away with
    // the fixture.
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
    // The tool inherits the environment, so both variables have to be set before it is started.
    setenv("HOME", work_.path().c_str(), 1);
    setenv("GC_CONFIG_PATH", work_.path().c_str(), 1);
    testsupport::writeFile(work_.file("libWemble"), "server TESTSRV\ndatabase brel\n");
  }
  void TearDown() override { EXPECT_EQ(chdir(oldDir_), 0); }

  ToolRun tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SKELTOOL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    r.status = testsupport::runProgram(argv, "", &r.output);
    return r;
  }

  testsupport::TempDir work_;
  char oldDir_[4096];
};

// A tool that needs the database: a server with the media tables and a
// credentials file for it.
class SkeletonDbTool : public SkeletonTool {
 protected:
  // The base comes first: it makes the working directory current and points HOME at it, where the
  // credentials file is then written.
  void SetUp() override {
    SkeletonTool::SetUp();
    testsupport::DbServer::Options options;
    options.schemaFiles = {BREL_SCHEMA};
    server_ = std::make_unique<testsupport::DbServer>(options);
    breltest::writeDbrc(work_.file(".dbrc"), *server_);
  }

  int connections(const std::string& name) { return breltest::connections(*server_, name); }
  std::unique_ptr<testsupport::ChildProcess> holder(const std::string& name) {
    return breltest::holder(*server_, name);
  }

  // A member of the derived class, so it is destroyed before work_; holders local to a test body
  // are gone before either.
  std::unique_ptr<testsupport::DbServer> server_;
};

// With the log open and no -v, type 1 goes to the log alone, 2 to the screen alone, 3 to both, 4
// to neither and 5 to the log alone. With -v, types 4 and 5 reach the screen too, while their log
// result stays the same.
TEST_F(SkeletonTool, PrinterRoutesByTypeLogAndVerbose) {
  struct Case {
    int type;
    bool logOpen;
    bool verbose;
    bool screen;
    std::string log;
  };
  const std::string text = "the test message";
  const Case cases[] = {
      {1, false, false, true, ""},  // no log open: every message reaches the screen
      {4, false, false, true, ""},          {1, true, false, false, text + "\n"},
      {2, true, false, true, ""},           {3, true, false, true, text + "\n"},
      {4, true, false, false, ""},          {4, true, true, true, ""},
      {5, true, false, false, text + "\n"}, {5, true, true, true, text + "\n"},
      {9, true, false, false, text},  // no line end
  };
  for (const Case& c : cases) {
    // Each case must read only what its own run logged, not the text of the case before.
    unlink("Skeltool.log");
    ToolRun r =
        tool({"route", std::to_string(c.type), c.logOpen ? "1" : "0", c.verbose ? "1" : "0"});
    std::string label =
        "type " + std::to_string(c.type) + (c.logOpen ? " log" : "") + (c.verbose ? " -v" : "");
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.output, c.screen ? text + "\n" : "") << label;
    EXPECT_EQ(fileOrEmpty("Skeltool.log"), c.log) << label;
  }
}

// A link planted under the log's name is not followed: the run stops with the
// "system call" status and the link's target is left as it was.
TEST_F(SkeletonTool, TheLogIsNeverOpenedThroughALink) {
  testsupport::writeFile(work_.file("target"), "keep");
  ASSERT_EQ(symlink(work_.file("target").c_str(), "Skeltool.42.log"), 0);
  ToolRun r = tool({"unique", "42", "none", "0"});
  // An exit status keeps its low eight bits, so -17 is seen as 239. This fixture starts no server:
  // the refusal has to come without one.
  EXPECT_EQ(r.status, 256 - 17) << r.output;
  EXPECT_NE(r.output.find("Skeltool.42.log"), std::string::npos) << r.output;
  EXPECT_EQ(testsupport::readFile(work_.file("target")), "keep");
}

// Each four bits become a letter from A for 0 to P for 15, lowest first. 31 is 0x1F: F gives P, 1
// gives B and six zeros give A. 305419896 is 0x12345678, which reads from 8 back to 1 as IHGFEDCB.
TEST_F(SkeletonTool, CrcLettersRunFromTheLowestFourBits) {
  const std::pair<std::string, std::string> cases[] = {
      {"31", "PBAAAAAA"}, {"0", "AAAAAAAA"}, {"4294967295", "PPPPPPPP"}, {"305419896", "IHGFEDCB"}};
  for (const auto& [crc, letters] : cases) {
    ToolRun r = tool({"letters", crc});
    EXPECT_EQ(r.output, letters + "\n") << crc;
  }
}

// Works the name out independently of the tool: the CRC-32 of "brel.42.U001" becomes eight
// letters, giving "mp42-" and those letters. The name enters only through the CRC, so its length
// and any slashes in it leave the form of the result unchanged.
std::string expectedName(const std::string& prefix, int id, const std::string& name) {
  std::string text = "brel." + std::to_string(id) + "." + name;
  unsigned long crc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  std::string letters;
  for (int i = 0; i < 8; ++i, crc >>= 4) letters += static_cast<char>('A' + (crc & 0xF));
  return prefix + std::to_string(id) + "-" + letters;
}

TEST_F(SkeletonTool, ApplicationNamesFromDatabaseRequestAndName) {
  const std::pair<int, std::string> cases[] = {
      {42, "U001"}, {42, ""}, {7, "sub/dir/file.fits"}, {2000000000, "x"}};
  for (const auto& [id, name] : cases) {
    ToolRun r = tool({"appname", std::to_string(id), "mp", name});
    EXPECT_EQ(r.status, 0) << name << r.output;
    EXPECT_EQ(r.output, expectedName("mp", id, name) + "\n") << name;
  }
  // Thirty characters are kept whole; a longer name is refused, never cut.
  std::string prefix(20, 'p');
  // 20 for the prefix, 1 for the id, 1 for the hyphen and 8 letters make exactly 30; the id 10
  // below makes it 31.
  ToolRun fits = tool({"appname", "1", prefix, "x"});
  EXPECT_EQ(fits.output, expectedName(prefix, 1, "x") + "\n");
  ToolRun longer = tool({"appname", "10", prefix, "x"});
  EXPECT_EQ(longer.status, 256 - 5);
  EXPECT_NE(longer.output.find("Error: Hulm DB library error."), std::string::npos)
      << longer.output;
  EXPECT_NE(longer.output.find("longer than 30 characters"), std::string::npos) << longer.output;
}

TEST_F(SkeletonDbTool, ASecondInstanceIsRefusedUntilTheFirstEnds) {
  // Occupies the name that the tool's run for id 42 collides with.
  auto first = holder("sk42");
  ToolRun refused = tool({"unique", "42", "none", "0"});
  EXPECT_EQ(refused.status, 241);
  EXPECT_NE(
      refused.output.find("Error: Skeltool already running.\nOnly one is permitted per media ID."),
      std::string::npos)
      << refused.output;
  // The refusal is in the log as well, so the log is already open when the check is made.
  EXPECT_NE(fileOrEmpty("Skeltool.42.log").find("already running"), std::string::npos);
  first->stop();
  // The server may list the session for a moment after its client has ended; starting the tool
  // sooner could get it refused again.
  ASSERT_TRUE(testsupport::waitFor([&] { return connections("sk42") == 0; }));
  ToolRun accepted = tool({"unique", "42", "none", "0"});
  EXPECT_EQ(accepted.status, 0) << accepted.output;
}

// The hyphen before the wildcard closes the number: "mif42-%" does not match "mif421-ABCDEFGH",
// which "mif42%" would.
TEST_F(SkeletonDbTool, AFamilyPatternMatchesOnlyItsOwnRequest) {
  {
    // Lives only to the end of this block, so that the second run is judged against the matching
    // holder alone.
    auto other = holder("mif421-ABCDEFGH");
    ToolRun r = tool({"unique", "42", "mif42-%", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
  }
  auto same = holder("mif42-ABCDEFGH");
  ToolRun r = tool({"unique", "42", "mif42-%", "0"});
  EXPECT_EQ(r.status, 241) << r.output;
}

TEST_F(SkeletonDbTool, ADroppedConnectionIsReplacedUnderTheSameName) {
  testsupport::ChildProcess::Options o;
  o.outputPath = work_.file("reconnect.out");
  testsupport::ChildProcess child({SKELTOOL_BIN, "reconnect", "42", work_.file("go")}, o);
  // Reads the output afresh on each call and returns the text from each "spid " to its line end; a
  // last line without an end is taken as far as it goes.
  auto lines = [&] {
    std::vector<std::string> out;
    std::string text = fileOrEmpty(o.outputPath);
    for (size_t at = text.find("spid "); at != std::string::npos; at = text.find("spid ", at + 1)) {
      out.push_back(text.substr(at, text.find('\n', at) - at));
    }
    return out;
  };
  ASSERT_TRUE(testsupport::waitFor([&] { return lines().size() == 1; }))
      << fileOrEmpty(o.outputPath);
  std::string before = lines()[0];
  // Skips the five characters of "spid "; stoi then stops at the first character after the number.
  int spid = std::stoi(before.substr(5));
  EXPECT_NE(before.find(" as skreconnect"), std::string::npos) << before;
  // The session is dropped before the go file appears, so that the child meets a dead connection
  // when it continues.
  server_->dropSession(spid);
  testsupport::writeFile(work_.file("go"), "");
  EXPECT_EQ(child.wait(), 0) << fileOrEmpty(o.outputPath);
  ASSERT_EQ(lines().size(), 2u) << fileOrEmpty(o.outputPath);
  // The two lines differ while both carry the same name, so it is the session number that changed.
  EXPECT_NE(lines()[1], before);
  EXPECT_NE(lines()[1].find(" as skreconnect"), std::string::npos) << lines()[1];
}

TEST_F(SkeletonDbTool, SigtermPrintsTheToolsMessageAndEndsWithItsStatus) {
  testsupport::ChildProcess::Options o;
  o.outputPath = work_.file("wait.out");
  testsupport::ChildProcess child({SKELTOOL_BIN, "wait", "42"}, o);
  // A signal sent before the tool has its handler in place could end it by the default action,
  // with no message; "ready" marks the point from which the test may send it.
  ASSERT_TRUE(testsupport::waitFor([&] {
    return fileOrEmpty(o.outputPath).find("ready") != std::string::npos;
  })) << fileOrEmpty(o.outputPath);
  kill(child.pid(), SIGTERM);
  // A plain exit status shows that the tool ended through its own handling and was not killed by
  // the signal.
  EXPECT_EQ(child.wait(), 5);
  EXPECT_EQ(fileOrEmpty(o.outputPath), "ready\nSkeltool handling signal.\n");
  std::string log = fileOrEmpty("Skeltool.42.log");
  // Searched for, not compared whole as the screen output is: the log may hold other text around
  // these lines.
  EXPECT_NE(log.find("ready\nSkeltool handling signal.\n"), std::string::npos) << log;
  // No clean-up runs after a signal: the action row stays.
  EXPECT_EQ(server_->query("select count(*) from brel..media_actions where action = 'S'").front(),
            "1");
}

}  // namespace
