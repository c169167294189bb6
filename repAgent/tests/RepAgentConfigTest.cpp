// The agent's INI file as the agent and its tasks read it: missing keys, wrong
// values, defaults, and the refusals at start. Each case runs in a child process,
// since the INI properties are one per process.
#include <ace/Reactor.h>
#include <ace/Thread.h>
#include <gtest/gtest.h>

#include <boost/program_options.hpp>
#include <filesystem>
#include <sstream>

#include "AgentTestSupport.h"
#include "Kest2LocalCopyTask.h"
#include "LogCapture.h"
#include "RepAgent.h"
#include "RepGenTask.h"
#include "Files.h"
#include "TempDir.h"
#include "TolmarEx.h"

namespace {

namespace po = boost::program_options;
using testsupport::IniSections;
using testsupport::LogCapture;
using testsupport::runIsolated;

// Stores the path as the --cfg option would, without parsing a command line. insert() keeps a
// value that is already there, so call this once per agent and before initialize().
void setCfg(RepAgent& agent, const std::string& path) {
  agent.options().insert(std::make_pair(RepAgent::OPT_CFG_FILE, po::variable_value(path, false)));
}

// A complete configuration from which the cases below take away or change single keys. The
// directories lie under dir, and the password is a distinctive text that observeAgent() looks for
// in the log.
IniSections baseIni(const std::string& dir) {
  return {
      {"General", {{"ClientID", "CLIENT7"}}},
      {"Logging", {{"Control", "STDERR"}}},
      {"Reporting", {{"Time", "3600"}, {"Directory", dir + "/reports"}}},
      {"Database",
       {{"Server", "SRV"},
        {"User", "agent"},
        {"Password", "s3cret-pw"},
        {"RepQTable", "q..t"},
        {"KestFilesTable", "k..f"}}},
      {"KEST", {{"SrcServerList", "127.0.0.1:1"}}},
      {"morwick", {{"SystemID", "SYS"}, {"BaseDirectory", dir + "/tape"}, {"SimulMorwick", "1"}}},
      {"Tasks", {{"KESTToLocalTargetDir", dir + "/target"}, {"KESTToLocalUniqueName", "0"}}},
  };
}

// Removes section/key (key empty: the whole section) or sets it.
IniSections edited(IniSections ini, const std::string& section, const std::string& key,
                   const char* value) {
  // Works on its own copy, so the caller's sections stay as they were and calls can be nested. A
  // null value removes the key, while an empty string keeps it with an empty value; the target
  // directory cases need both. Removing something that is not there changes nothing.
  for (auto it = ini.begin(); it != ini.end(); ++it) {
    if (it->first != section) continue;
    if (key.empty()) {
      // The erase invalidates the iterator, so the function returns without another step of the
      // loop.
      ini.erase(it);
      return ini;
    }
    auto& entries = it->second;
    for (auto e = entries.begin(); e != entries.end(); ++e) {
      if (e->first == key) {
        if (value == nullptr) {
          entries.erase(e);
        } else {
          e->second = value;
        }
        return ini;
      }
    }
    // The section exists but lacks the key, as with RepQMonPollTime in Tasks.
    if (value != nullptr) entries.emplace_back(key, value);
    return ini;
  }
  if (value != nullptr) ini.push_back({section, {{key, value}}});
  return ini;
}

// What a child saw: one "name=value" line per observation.
struct Seen {
  explicit Seen(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // Splits at the first "=", so a value may contain more of them. A line without one is kept
      // in raw only.
      const auto eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    raw = text;
  }
  std::string operator[](const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? "<none>" : found->second;
  }
  std::map<std::string, std::string> values;
  std::string raw;
};

std::string errorLines(const LogCapture& log) {
  std::string joined;
  // Keeps what follows the " ] " that closes the line's header, three characters long, and ends
  // each message with ";". Because the cases compare the whole string, an additional error line
  // makes them fail too.
  for (const std::string& line : log.matching("ERROR [ "))
    joined += line.substr(line.find(" ] ") + 3) + ";";
  return joined;
}

// Starts an agent on the INI and notes what the agent and its tasks read.
std::string observeAgent(const IniSections& ini, unsigned mode, bool writeFile = true) {
  testsupport::TempDir dir("agent-ini");
  const std::string path = dir.file("agent.ini");
  // Without the write, path names a file that does not exist.
  if (writeFile) testsupport::writeIni(path, ini, mode);
  // Capturing starts before the agent exists, so everything logged by initialize() is seen.
  LogCapture log;
  std::ostringstream out;
  RepAgent agent(RepAgent::REP_AGENT_MU_FC);
  setCfg(agent, path);
  try {
    agent.initialize();
  } catch (const TolmarEx& e) {
    out << "initialize=" << e.msg_ << "\n";
    return out.str();
  }
  out << "initialize=ok\nclientId=" << agent.clientId() << "\n";
  // Rotation is checked from reactor timers: the loop must be running in its thread.
  const bool reactorRuns = testsupport::waitFor(
      [] {
        // The thread that runs the event loop becomes the reactor's owner, so an owner other than
        // this thread shows that the loop has started. That happens in another thread, hence the
        // wait of up to two seconds.
        ACE_thread_t owner;
        ACE_Reactor::instance()->owner(&owner);
        return !ACE_OS::thr_equal(owner, ACE_Thread::self());
      },
      std::chrono::seconds(2));
  out << "reactorRuns=" << reactorRuns << "\n";
  // Must be noted before log.clear() below, which separates the errors of initialize() from those
  // of initMorwick().
  out << "errors=" << errorLines(log) << "\n";
  bool passwordLogged = false;
  for (const std::string& line : log.lines())
    passwordLogged = passwordLogged || line.find("s3cret-pw") != std::string::npos;
  out << "passwordLogged=" << passwordLogged << "\n";
  const auto setup = log.matching("Setting up DB connection.");
  // Takes the first matching line without its header, or nothing when there is none, so that
  // setup[0] is never read from an empty list.
  out << "setup=" << (setup.empty() ? "" : setup[0].substr(setup[0].find(" ] ") + 3)) << "\n";

  log.clear();
  Morwick morwick;
  agent.initMorwick(morwick);
  out << "morwickErrors=" << errorLines(log) << "\nmorwickBase=" << morwick.getBaseDir()
      << "\nmorwickClient=" << morwick.getClientId() << "\nsimul=" << agent.simulMorwick() << "\n";

  MsgQueue sink;
  try {
    // The constructor and initBusiness() can fail for different reasons: a missing KEST section
    // stops the first, a missing target directory the second. Separate names, copyTask and
    // copyInit, show which one threw.
    Kest2LocalCopyTask copy(agent, sink);
    try {
      copy.initBusiness();
      out << "copyInit=ok\ntarget=" << copy.targetDir() << "\nunique=" << copy.uniqueName() << "\n";
    } catch (const TolmarEx& e) {
      out << "copyInit=" << e.msg_ << "\n";
    }
  } catch (const TolmarEx& e) {
    out << "copyTask=" << e.msg_ << "\n";
  }
  // Read from the agent itself, so these two are noted even when the copy task could not be built.
  out << "threads=" << agent.getIntSetting("Tasks", "NoOfKESTToLocalTasks") << "\n";
  out << "poll=" << agent.getFloatSetting("Tasks", "RepQMonPollTime") << "\n";
  return out.str();
}

class RepAgentConfigTest : public ::testing::Test {
 protected:
  // Created in the parent and declared before base_, which uses its path. It outlives the child,
  // so a test can look at what the child left there.
  testsupport::TempDir dir_{"agent-ini-base"};
  IniSections base_ = baseIni(dir_.path());
};

TEST_F(RepAgentConfigTest, ACompleteFileSetsUpTheAgentWithoutLoggingThePassword) {
  // The child's observations come back as one text, since nothing the agent sets in its own
  // process reaches the parent.
  const Seen seen(runIsolated([&] { return observeAgent(base_, 0600); }));
  EXPECT_EQ("ok", seen["initialize"]) << seen.raw;
  EXPECT_EQ("CLIENT7", seen["clientId"]);
  EXPECT_EQ("", seen["errors"]);
  EXPECT_EQ("0", seen["passwordLogged"]);
  EXPECT_EQ("1", seen["reactorRuns"]) << "log rotation would never happen";
  EXPECT_EQ(
      "Setting up DB connection. DB Server: SRV, DB User: agent, Replication Queue Table: q..t, "
      "KEST Files "
      "Table: k..f",
      seen["setup"]);
  EXPECT_EQ(dir_.path() + "/tape", seen["morwickBase"]);
  EXPECT_EQ("CLIENT7", seen["morwickClient"]);
  EXPECT_EQ("1", seen["simul"]);
  EXPECT_EQ("ok", seen["copyInit"]);
  EXPECT_EQ(dir_.path() + "/target", seen["target"]);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() + "/target/.REP_AGENT_MU_FC"))
      << "fetch directory made";
}

TEST_F(RepAgentConfigTest, MissingAndOddKeysGiveTheirDefaultsAndErrorLines) {
  // Expected lists only the observations that matter for the edit; others are not checked.
  struct Case {
    const char* name;
    IniSections ini;
    std::map<std::string, std::string> expected;
  };
  // Numbers are read from the front: "3 threads" gives 3 and "  1abc" switches unique naming on,
  // while "yes", "many" and a missing key give 0. A missing SystemID adds no error line, as only
  // BaseDirectory appears in the expected text.
  const std::vector<Case> cases = {
      {"no ClientID",
       edited(base_, "General", "ClientID", nullptr),
       {{"clientId", "UNDEFINED"},
        {"errors", "Error accessing General:ClientID in configuration file;"},
        {"morwickClient", "UNDEFINED"},
        {"morwickErrors", "Error accessing General section in configuration file;"}}},
      {"morwick without SystemID and BaseDirectory",
       edited(edited(base_, "morwick", "SystemID", nullptr), "morwick", "BaseDirectory", nullptr),
       {{"morwickErrors", "Error accessing morwick.BaseDirectory in configuration file;"},
        {"morwickBase", ""},
        {"simul", "1"}}},
      {"morwick without SimulMorwick",
       edited(base_, "morwick", "SimulMorwick", nullptr),
       {{"morwickErrors", "Error accessing morwick.SimulMorwick in configuration file;"},
        {"simul", "0"}}},
      {"SimulMorwick not a number",
       edited(base_, "morwick", "SimulMorwick", "yes"),
       {{"simul", "0"}}},
      {"no KEST section",
       edited(base_, "KEST", "", nullptr),
       {{"copyTask",
         "RepAgent::initKestClient(): KEST section not properly defined in configuration"}}},
      {"KEST section without a list",
       edited(base_, "KEST", "SrcServerList", nullptr),
       {{"copyInit", "ok"}}},
      {"no target directory",
       edited(base_, "Tasks", "KESTToLocalTargetDir", nullptr),
       {{"copyInit",
         "Kest2LocalCopyTask::initBusiness(): Tasks:KESTToLocalTargetDir is missing or empty in "
         "configuration "
         "file: no target directory for the copies"}}},
      {"empty target directory",
       edited(base_, "Tasks", "KESTToLocalTargetDir", ""),
       {{"copyInit",
         "Kest2LocalCopyTask::initBusiness(): Tasks:KESTToLocalTargetDir is missing or empty in "
         "configuration "
         "file: no target directory for the copies"}}},
      {"unique name 1", edited(base_, "Tasks", "KESTToLocalUniqueName", "1"), {{"unique", "1"}}},
      {"unique name with blanks and a tail",
       edited(base_, "Tasks", "KESTToLocalUniqueName", "  1abc"),
       {{"unique", "1"}}},
      {"unique name word",
       edited(base_, "Tasks", "KESTToLocalUniqueName", "yes"),
       {{"unique", "0"}}},
      {"unique name missing",
       edited(base_, "Tasks", "KESTToLocalUniqueName", nullptr),
       {{"unique", "0"}}},
      {"thread count and poll time",
       edited(edited(base_, "Tasks", "NoOfKESTToLocalTasks", "3 threads"), "Tasks",
              "RepQMonPollTime", "2.5"),
       {{"threads", "3"}, {"poll", "2.5"}}},
      {"thread count and poll time not numbers",
       edited(edited(base_, "Tasks", "NoOfKESTToLocalTasks", "many"), "Tasks", "RepQMonPollTime",
              "soon"),
       {{"threads", "0"}, {"poll", "0"}}},
      {"no Tasks section", edited(base_, "Tasks", "", nullptr), {{"threads", "0"}, {"poll", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Seen seen(runIsolated([&] { return observeAgent(c.ini, 0600); }));
    // None of these gaps may stop initialize(); the ones that matter to the copy task show up when
    // it is built or initialized.
    ASSERT_EQ("ok", seen["initialize"]) << seen.raw;
    for (const auto& e : c.expected)
      EXPECT_EQ(e.second, seen[e.first]) << e.first << "\n" << seen.raw;
  }
}

TEST_F(RepAgentConfigTest, AFileThatOthersCanReadIsRefusedAndAMissingOneIsNot) {
  // Readable by the group, by others, and by both: either bit alone is enough for the refusal.
  for (const unsigned mode : {0640u, 0604u, 0644u}) {
    SCOPED_TRACE(mode);
    const Seen seen(runIsolated([&] { return observeAgent(base_, mode); }));
    EXPECT_NE(std::string::npos,
              seen["initialize"].find("holds the database password and is readable by group or "
                                      "others"))
        << seen.raw;
  }
  // A missing file gives an agent with default values, and the trouble shows only when the copy
  // task asks for the KEST section.
  const Seen missing(runIsolated([&] { return observeAgent(base_, 0600, false); }));
  EXPECT_EQ("ok", missing["initialize"]) << missing.raw;
  EXPECT_EQ("UNDEFINED", missing["clientId"]);
  EXPECT_EQ("RepAgent::initKestClient(): KEST section not properly defined in configuration",
            missing["copyTask"]);
}

TEST(RepAgentValues, NumbersAreReadAsTheTasksReadThem) {
  // Leading blanks are skipped and reading stops at the first character that does not fit: " 12x"
  // gives 12. Text without a leading number gives 0 rather than an exception.
  const std::vector<std::pair<std::string, int>> ints = {
      {"3", 3}, {" 12x", 12}, {"", 0}, {"abc", 0}, {"-2", -2}};
  for (const auto& c : ints) EXPECT_EQ(c.second, RepAgent::parseInt(c.first)) << c.first;
  const std::vector<std::pair<std::string, float>> floats = {
      {"2.5", 2.5f}, {"1", 1.0f}, {"", 0.0f}, {"x1", 0.0f}, {"0.2s", 0.2f}};
  for (const auto& c : floats) EXPECT_FLOAT_EQ(c.second, RepAgent::parseFloat(c.first)) << c.first;
}

TEST(RepAgentValues, IdsThatCannotBePathComponentsAreNamed) {
  // An empty result means that the id can be used. Otherwise the text completes a sentence such as
  // "its file id ...". Only the exact ids "." and ".." are refused as names; "../etc" is reported
  // for its slash. The NUL case passes its length, as a plain literal would end after "a".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FELN.2009-03-02T00:00:05.007", ""},
      {"a b'c", ""},
      {".", "is \".\""},
      {"..", "is \"..\""},
      {"../etc", "contains \"/\""},
      {"a/b", "contains \"/\""},
      {std::string("a\0b", 3), "contains a NUL character"},
      {"a\nb", "contains a control character"},
      {"a\x7f", "contains a control character"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, RepAgent::pathIdProblem(c.first)) << c.first;
}

TEST(RepAgentValues, TheStagingCleanUpRunsOncePerProcess) {
  testsupport::TempDir dir("agent-stg");
  const std::string fetch = dir.path() + "/.TMP";
  std::filesystem::create_directories(fetch + "/sub");
  // With no sections writeIni() serves here just to create a file. The leftovers are a plain file,
  // a hidden one and a directory, and all three have to go.
  testsupport::writeIni(fetch + "/left.fits", {}, 0600);
  testsupport::writeIni(fetch + "/.hidden", {}, 0600);
  RepAgent agent("TEST_AGENT");
  // Needs a process in which the clean-up has not run yet, or this first call would remove
  // nothing. The agents of the configuration tests above run in child processes and do not use it
  // up.
  agent.cleanUpKestStg(dir.path(), ".TMP");
  EXPECT_TRUE(testsupport::entryNames(fetch).empty());
  testsupport::writeIni(fetch + "/later", {}, 0600);
  agent.cleanUpKestStg(dir.path(), ".TMP");
  // Other arguments do not earn a second run: "later" survives and .OTHER is not even created.
  agent.cleanUpKestStg(dir.path(), ".OTHER");
  EXPECT_EQ(std::vector<std::string>{"later"}, testsupport::entryNames(fetch));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/.OTHER"));
}

}  // namespace
