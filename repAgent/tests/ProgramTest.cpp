// The agent programs as child processes: command line, refusals at start, and the
// end by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>

#include "AgentTestSupport.h"
#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

namespace {

using namespace testsupport;

const std::string AGENT = MU_TO_FC_AGENT_BIN;

struct Outcome {
  int status;
  std::string output;
};

// Output and status; the log lines written to stderr before logging is set up
// (the properties announce themselves) are left out.
Outcome run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{AGENT};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome r;
  std::string output;
  r.status = testsupport::runProgram(argv, "", &output);
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" DEBUG [ ") == std::string::npos) r.output += line + "\n";
  }
  return r;
}

// Settings of an agent whose database and archive server do not exist: its threads
// start and keep retrying, which is all these tests need.
IniSections idleAgentIni(const testsupport::TempDir& dir, const std::string& threads) {
  return {
      {"General", {{"ClientID", "T"}}},
      {"Logging",
       {{"Control", "OSTREAM"},
        {"File", dir.file("agent.log")},
        {"Priority", "DEBUG|INFO|WARNING|ERROR|CRITICAL"}}},
      {"Reporting", {{"Time", "3600"}}},
      {"Database",
       {{"Server", "NOSUCHSERVER"}, {"User", "u"}, {"Password", "p"}, {"RepQTable", "q"}}},
      {"KEST", {{"SrcServerList", "127.0.0.1:1"}}},
      {"Tasks", {{"NoOfKESTToLocalTasks", threads}, {"KESTToLocalTargetDir", dir.file("target")}}},
  };
}

TEST(AgentProgram, VersionHelpAndBadCommandLines) {
  const std::string usage =
      "Command Line Options:\n"
      "  --cfg arg             Define configuration\n"
      "  --help                Produce Help Message\n"
      "  --version             Print out version number and exit\n\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;  // exact, or the beginning when it ends in "..."
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, "Version: tolmar-1_2_9\n"},
      {{"--cfg", "/no/such.ini", "--version"}, 0, "Version: tolmar-1_2_9\n"},
      {{"--help"}, 1, usage},
      {{"--help", "--cfg=/no/such.ini"}, 1, usage},
      {{}, 1, usage},
      {{"--bogus"}, 1, "Exception thrown by application: unrecognised option '--bogus'\n"},
      {{"--cfg"},
       1,
       "Exception thrown by application: the required argument for option '--cfg' is missing\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome r = run(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.output, r.output);
  }
}

TEST(AgentProgram, RefusalsAtStartEndWithStatusOne) {
  testsupport::TempDir dir("agent-prog");
  const std::string ini = dir.file("agent.ini");

  writeIni(ini, idleAgentIni(dir, "1"), 0644);
  Outcome r = run({"--cfg", ini});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
            r.output.find("Exception thrown by application: RepAgent::initialize(): Configuration "
                          "file " +
                          ini +
                          " holds the database password and is readable by group "
                          "or others"))
      << r.output;

  IniSections noKest = idleAgentIni(dir, "1");
  noKest.erase(noKest.begin() + 4);
  writeIni(ini, noKest);
  r = run({"--cfg", ini});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(
      std::string::npos,
      r.output.find(
          "Exception thrown by application: RepAgent::initKestClient(): KEST section not properly "
          "defined in configuration\n"))
      << r.output;
}

TEST(AgentProgram, ATerminationSignalEndsTheAgentWithItsNumberAndHangUpIsIgnored) {
  for (const int signo : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signo);
    testsupport::TempDir dir("agent-sig");
    const std::string ini = dir.file("agent.ini");
    writeIni(ini, idleAgentIni(dir, "3"));
    testsupport::ChildProcess::Options options;
    options.outputPath = dir.file("output");
    testsupport::ChildProcess agent({AGENT, "--cfg", ini}, options);
    // The three copy threads each log their start-up.
    std::set<std::string> copyThreads;
    ASSERT_TRUE(waitFor(
        [&] {
          copyThreads.clear();
          if (::access(dir.file("agent.log").c_str(), R_OK) != 0) return false;  // not yet
          std::istringstream in(readFile(dir.file("agent.log")));
          std::string line;
          while (std::getline(in, line)) {
            if (line.find("GenTask::initLoop(): Kest2LocalCopyTask/1") == std::string::npos &&
                line.find("This task: Kest2LocalCopyTask has already been initialized") ==
                    std::string::npos) {
              continue;
            }
            copyThreads.insert(line.substr(line.find("[ "), line.find(" ]") - line.find("[ ")));
          }
          return copyThreads.size() == 3;
        },
        std::chrono::seconds(10)))
        << readFile(dir.file("agent.log"));
    // Then every thread at rest: the copy threads on their queue, the queue monitor in
    // the pause after its failed start-up, the report task in its long sleep.
    ASSERT_TRUE(waitFor(
        [&] {
          const std::string log = readFile(dir.file("agent.log"));
          int waiting = 0;
          for (auto at = log.find("Kest2LocalCopyTask::srvBusiness(): Waiting for new Replication");
               at != std::string::npos;
               at = log.find("Kest2LocalCopyTask::srvBusiness(): Waiting for new Replication",
                             at + 1)) {
            ++waiting;
          }
          return waiting == 3 &&
                 log.find("Attempting to resume service in RepQMonTask/") != std::string::npos &&
                 log.find("RepGenTask::srvBusiness(): Sleeping 3600s ...") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << readFile(dir.file("agent.log"));
    // A hang-up that ended the agent would end it by that signal, before the one that
    // follows it, and the exit status would not be signo.
    ::kill(agent.pid(), SIGHUP);
    ::kill(agent.pid(), signo);
    EXPECT_EQ(signo, agent.wait(10000)) << "SIGHUP ended the agent";
    const std::string log = readFile(dir.file("agent.log"));
    const std::string line = "Received signal: " + std::to_string(signo) + " - terminating\n";
    const auto at = log.find(line);
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_EQ(log.size(), at + line.size()) << "the last line, flushed before the exit";
    EXPECT_NE(std::string::npos, log.rfind(" DEBUG [ ", at));
  }
}

TEST(AgentProgram, TheArchiveToArchiveAgentEndsAtOnceWithoutAWord) {
  std::string output;
  EXPECT_EQ(0, testsupport::runProgram({MU_TO_PA_AGENT_BIN, "--cfg", "/no/such.ini"}, "", &output));
  EXPECT_EQ("", output);
}

}  // namespace
