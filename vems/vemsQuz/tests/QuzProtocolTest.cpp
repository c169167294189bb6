// The server's plain messages, against a server in this process and its real poll and
// client directories.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/types.h>

#include "WaitFor.h"

#include "QuzFixture.h"

namespace {

using quztest::contains;
using vemstest::occurrences;

// The tests play the server's peers: connect() makes a task known, text() leaves a message for the
// server and pass() lets it handle what is waiting. Results are read from the list in memory, the
// saved clients file, the texts that peers received and the log. Nothing a test sends takes effect
// before the next pass(), so each check follows one. What detached workers do comes later still
// and is waited for.
class QuzProtocolTest : public quztest::QuzFixture {
 protected:
  // Connects first, because a subscribe from an unknown task is refused. The caller still has to
  // run pass().
  void subscribe(const std::string& name, int priority, int fileType = FITSFRAME) {
    connect(name);
    text(name, subscribeText(priority, fileType));
  }
  // A file that cannot be read gives "", so a missing clients file shows up as a failed comparison
  // and not as an exception.
  std::string clientsFileText() const {
    try {
      return testsupport::readFile(quz_->clientsFile());
    } catch (...) {
      return "";
    }
  }
};

TEST_F(QuzProtocolTest, ASubscribeMissingAFieldsTabIsRefusedWithThatFieldsText) {
  server();
  const std::string full = subscribeText(200, FITSFRAME);
  // Listed in the order of the fields in the message, with the server's own spacing, double blanks
  // included.
  const char* const texts[] = {"Password field missing  in SUBSCRIBE message",
                               "Priority field missing in SUBSCRIBE message",
                               "FileType field missing in SUBSCRIBE message",
                               "Compress Option field missing in SUBSCRIBE message",
                               "Backlog option field missing in SUBSCRIBE message",
                               "Slave field missing in SUBSCRIBE message",
                               "Where option field missing in SUBSCRIBE message",
                               "Backlog Since Date option field missing  in SUBSCRIBE message",
                               "Backlog to Date option field missing  in SUBSCRIBE message"};
  connect("sub-a");
  pass();
  // Cut just before the tab that ends field i.
  size_t at = full.find('\t');
  // The search starts at the tab after SUBSCRIBE, so round 0 sends the password without its
  // closing tab and each later round one field more. The texts all differ, so a line logged in an
  // earlier round cannot satisfy a later one.
  for (int i = 0; i < 9; ++i) {
    at = full.find('\t', at + 1);
    text("sub-a", full.substr(0, at));
    pass();
    EXPECT_TRUE(logHas(texts[i])) << texts[i];
    EXPECT_TRUE(quz_->clients().empty()) << texts[i];
  }
}

TEST_F(QuzProtocolTest, UnsupportedOptionsAndAWhereWithBlanksLeaveTheListUnchanged) {
  server();
  subscribe("sub-a", 200);
  pass();
  ASSERT_EQ(std::vector<std::string>{"sub-a"}, clientNames());
  // The refused texts ask for priority 100 while the client holds 200, so one that was applied by
  // mistake would show. A blank in the where-clause matters because the clients file separates its
  // fields with blanks.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {subscribeText(100, 0), "unsupported file type option: 0"},
      {subscribeText(100, 6), "unsupported file type option: 6"},
      {subscribeText(100, FITSFRAME, "*", 0, "*", "*", 5), "unsupported compress option: 5"},
      {subscribeText(100, FITSFRAME, "DET.ID='a b'"), "where-clause with white space refused"},
      {"SUBSCRIBE\twrong\t100\t1\t0\t0\t0\t*\t*\t*\t", "wrong QUZ subscriber password"},
  };
  const std::string before = clientsFileText();
  for (const auto& c : cases) {
    text("sub-a", c.text);
    pass();
    EXPECT_TRUE(logHas(c.message)) << c.message;
    ASSERT_EQ(1u, quz_->clients().size()) << c.message;
    EXPECT_EQ(200, quz_->clients()[0]->priority()) << c.message;
  }
  // A refusal must not touch the saved list either.
  EXPECT_EQ(before, clientsFileText());
}

TEST_F(QuzProtocolTest, ASecondSubscribeReplacesTheRecordAtItsNewPlaceAndARestartRestoresIt) {
  server();
  subscribe("sub-a", 200);
  subscribe("sub-b", 300);
  subscribe("sub-c", 300);
  pass();
  // Lower priority numbers come first, and equal ones keep the order in which they subscribed.
  EXPECT_EQ((std::vector<std::string>{"sub-a", "sub-b", "sub-c"}), clientNames());
  // Going from 200 to 500 moves sub-a from first to last; the list still holds three names, so the
  // old record is gone.
  text("sub-a", subscribeText(500, OTHERSFILE, "*", 1));
  pass();
  EXPECT_EQ((std::vector<std::string>{"sub-b", "sub-c", "sub-a"}), clientNames());
  // Keeps the part of each line before the host name; the second and third fields are priority and
  // file type, as in 500 and 5 for sub-a.
  std::istringstream lines(clientsFileText());
  std::string line;
  std::vector<std::string> saved;
  while (std::getline(lines, line)) saved.push_back(line.substr(0, line.find(" wshost")));
  EXPECT_EQ((std::vector<std::string>{"0 300 1 1 0", "0 300 1 1 0", "0 500 5 1 0"}), saved);
  EXPECT_FALSE(quztest::contains(testsupport::readFile(quz_->clientsFile()), ".tmp"));

  // Restarted: the same clients in the same order, known as peers before any message,
  // and the one with a backlog gets its HAVE list at once.
  server();
  EXPECT_EQ((std::vector<std::string>{"sub-b", "sub-c", "sub-a"}), clientNames());
  RCPWTask* peer = RCPWTask::findTask("sub-a");
  EXPECT_STREQ((dir_ / "clients/sub-a").c_str(), peer->rdir());
  EXPECT_EQ(1, peer->connected);
  // Counted first because sub-a may hold texts from before the restart; replayBacklog() has to add
  // exactly one.
  const size_t haveBefore = texts("sub-a").size();
  quz_->replayBacklog();
  EXPECT_EQ(haveBefore + 1, texts("sub-a").size());
  EXPECT_EQ("HAVE", texts("sub-a").back());
  EXPECT_TRUE(texts("sub-b").empty());
}

// The poll directory may be group-writable: a link planted under the old fixed
// temporary name must not lead the save onto another file.
TEST_F(QuzProtocolTest, TheClientsFileNeverFollowsAPlantedLink) {
  server();
  const std::string victim = dir_ / "victim";
  testsupport::writeFile(victim, "keep");
  // Planted before the subscribe, since that is what makes the server save the file.
  ASSERT_EQ(0, ::symlink(victim.c_str(), (quz_->clientsFile() + ".tmp").c_str()));
  subscribe("sub-a", 200);
  pass();
  EXPECT_EQ("keep", testsupport::readFile(victim));
  // Shows that a save did take place; without it the untouched victim would prove nothing.
  EXPECT_TRUE(quztest::contains(clientsFileText(), "sub-a"));
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself contain blanks or ')', so the last ')'
  // is the one to trust; the state follows one blank later. In "12 (a) b) S 1" that gives S.
  const size_t paren = text.rfind(')');
  // A vanished process leaves the text empty, and so gives 0.
  return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

// A resubscription worker that cannot deliver retries for hours; SIGTERM must end it
// at once, leaving the server's pid file and its subscription alone.
TEST_F(QuzProtocolTest, ATerminatedResubscriptionWorkerEndsAndLeavesThePidFile) {
  server();
  const std::string pidFile = dir_ / (std::string("log/") + NAME + ".pid");
  ASSERT_EQ(0, ::access(pidFile.c_str(), F_OK));
  subscribe("sub-b", 200);
  pass();
  std::filesystem::remove_all(dir_ / "clients/sub-b");  // nowhere to deliver
  // A task other than sub-b sends this, which makes the server start a worker to tell sub-b to
  // subscribe again.
  text("backlog", "UNSUBSCRIBE\tsub-b");
  pass();
  pid_t worker = 0;
  // The worker's pid is taken from the name of the text it stages in the poll directory: the
  // digits after the five characters ".rcpw". Temporary names and this process's own pid are
  // passed over, so the signal cannot hit the test itself.
  ASSERT_TRUE(testsupport::waitFor([&] {
    for (const std::string& n : testsupport::entryNames(dir_ / "poll"))
      if (n.rfind(".rcpw", 0) == 0 && n.find(".tmp") == std::string::npos)
        worker = static_cast<pid_t>(std::atol(n.c_str() + 5));
    return worker > 0 && worker != ::getpid();
  })) << log();
  ASSERT_EQ(0, ::kill(worker, SIGTERM));
  const bool ended = testsupport::waitFor([&] {
    // A zombie counts as ended: it has exited and merely waits for its parent to collect it.
    const char state = processState(worker);
    return state == 0 || state == 'Z';
  });
  // Keeps a worker that ignored SIGTERM from outliving the test.
  if (!ended) ::kill(worker, SIGKILL);
  EXPECT_TRUE(ended) << "the worker hangs";
  EXPECT_EQ(0, ::access(pidFile.c_str(), F_OK)) << log();
  // This line would mean that the worker had run the server's shutdown on its way out.
  EXPECT_FALSE(logHas("cleaning up...")) << log();
  for (const std::string& n : testsupport::entryNames(dir_ / "poll"))
    EXPECT_NE(0u, n.rfind(".rcpw", 0)) << "the worker's staged text is its own to remove";
}

TEST_F(QuzProtocolTest, ADamagedClientsFileKeepsTheRecordsBeforeTheDamage) {
  server();
  // The path is copied first, as quz_ is empty after the reset. The old server is gone before the
  // file is overwritten, so the next start loads the damaged text.
  const std::string file = quz_->clientsFile();
  quz_.reset();
  testsupport::writeFile(file,
                         "0 200 1 1 0 wshost sub-a me /tmp/a * 0 * *\n"
                         "0 300 1 1 0 wshost sub-c me /tmp/c * 0 * *\n"
                         "0 zz\n");
  server();
  EXPECT_TRUE(logHas("error loading client info from " + file)) << log();
  // Reading stops at "0 zz", where a number is expected; the two whole records before it stay.
  EXPECT_EQ((std::vector<std::string>{"sub-a", "sub-c"}), clientNames());
  // Not registered as peers: their directories are not trusted.
  EXPECT_EQ(nullptr, RCPWTask::findTask("sub-c")->rdir());
}

TEST_F(QuzProtocolTest, UnsubscribeOfOneselfOfAnotherAndOfAnUnknownName) {
  server();
  connect("mon");
  text("mon", "MONITOR\ts3cret");
  subscribe("sub-a", 200);
  subscribe("sub-b", 200);
  pass();
  ASSERT_EQ((std::vector<std::string>{"mon", "sub-a", "sub-b"}), clientNames());

  text("sub-a", "UNSUBSCRIBE\tsub-a");
  pass();
  // The monitor is listed first because it is saved with priority 99, below the subscribers' 200.
  EXPECT_EQ((std::vector<std::string>{"mon", "sub-b"}), clientNames());
  EXPECT_TRUE(logHas("QUZ-wshost: unsubscribed sub-a from the client's list"));

  // Another task names sub-b: it is dropped and told to come back.
  text("backlog", "UNSUBSCRIBE\tsub-b");
  pass();
  EXPECT_EQ(std::vector<std::string>{"mon"}, clientNames());
  // The notice comes from a separate worker, so it may arrive some time after pass() has returned.
  ASSERT_TRUE(testsupport::waitFor([&] {
    for (const std::string& t : texts("sub-b"))
      if (t == "RESUBSCRIBE\t") return true;
    return false;
  })) << log();

  // With the count taken and the clients file deleted, the checks below show that even an
  // UNSUBSCRIBE matching no client saves the list and informs the monitors.
  const size_t monitorTexts = texts("mon").size();
  ::unlink(quz_->clientsFile().c_str());
  // A task that is not registered leaves.
  text("nobody", "UNSUBSCRIBE\tnobody");
  pass();
  EXPECT_EQ("0 99 1 4 0", clientsFileText().substr(0, 10));
  ASSERT_EQ(monitorTexts + 1, texts("mon").size());
  // No names follow the server's: the monitor is the only client left, and monitors are not listed
  // in QUZINFO.
  EXPECT_EQ("QUZINFO\tQUZ-wshost", texts("mon").back());
}

TEST_F(QuzProtocolTest, AnUnknownTaskLosesItsOldRegistrationInMemoryFileAndMonitors) {
  server();
  connect("mon");
  text("mon", "MONITOR\ts3cret");
  subscribe("sub-a", 200);
  pass();
  // The peer table forgets sub-a's host (as after a lost connection).
  RCPWTask::findTask("sub-a")->removeTask();
  // Sent with text() and not subscribe(), whose connect() would make the task known again.
  text("sub-a", subscribeText(300, FITSFRAME));
  pass();
  EXPECT_TRUE(logHas("can't subscribe unknown task:  sub-a") ||
              logHas("can't subscribe unknown task: sub-a"))
      << log();
  // The refusal also drops the record from the first subscribe: its priority of 200 does not live
  // on.
  EXPECT_EQ(std::vector<std::string>{"mon"}, clientNames());
  EXPECT_FALSE(contains(clientsFileText(), "sub-a"));
  EXPECT_EQ("QUZINFO\tQUZ-wshost", texts("mon").back());
}

TEST_F(QuzProtocolTest, ClientListUnknownWordsAndShutdown) {
  server();
  connect("sup");
  text("sup", "SUPPLY\ts3cret");
  subscribe("sub-a", 200);
  connect("mon");
  text("mon", "MONITOR\ts3cret");
  text("mon", "SENDINFO");
  // Message words are case-sensitive, so this one is unknown. The SUPPLY after it is a known word,
  // but carries no password.
  text("sub-a", "subscribe\ts3cret");
  text("sub-a", "SUPPLY\t");
  pass();
  // The answer to SENDINFO gives name, role and connection state for the supplier and the
  // subscriber, and leaves out the monitor that asked.
  EXPECT_EQ("QUZINFO\tQUZ-wshost\tsup SUPPLIER 1\tsub-a SUBSCRIBER 1", texts("mon").back());
  EXPECT_TRUE(logHas("unknown message received: subscribe")) << log();
  EXPECT_TRUE(logHas("QUZ-wshost: bad QUZ message format SUPPLY")) << log();
  EXPECT_FALSE(quz_->quitRequested());
  text("sub-a", "SHUTDOWN");
  pass();
  // SHUTDOWN just raises a flag here; the server object lives on and can still write its report.
  EXPECT_TRUE(quz_->quitRequested());
  std::ostringstream report;
  quz_->makeReportInfo(report);
  EXPECT_TRUE(contains(report.str(), "\nConcurrent data delivery: OFF\n")) << report.str();
}

TEST_F(QuzProtocolTest, StatusTextsAreRelayedToMonitorsAndInfoIsAnswered) {
  server();
  connect("mon");
  text("mon", "MONITOR\ts3cret");
  subscribe("sub-a", 200);
  pass();
  const size_t before = texts("mon").size();
  text("sub-a", "XFER\tsub-a\t12 files");
  text("sub-a", "REPORT\tsub-a\nVersion: x\n");
  text("mon", "INFO\tQUZ-wshost");
  text("mon", "INFO\tsub-a");
  pass();
  const std::vector<std::string> got = texts("mon");
  // Four texts are sent but three reach the monitor: the two relayed ones and the server's own
  // report. The question about sub-a goes to sub-a instead.
  ASSERT_EQ(before + 3, got.size());
  EXPECT_EQ("XFER\tsub-a\t12 files", got[before]);
  EXPECT_EQ("REPORT\tsub-a\nVersion: x\n", got[before + 1]);
  EXPECT_EQ(0u, got[before + 2].find("REPORT\tQUZ-wshost\nVersion: 4.3.7\n")) << got[before + 2];
  // The asked client gets the question and answers the monitor itself.
  EXPECT_EQ("INFO\tsub-a", texts("sub-a").back());
}

// A text larger than any peer's is never read: reported once, moved as it is to the
// bad tree. A HAVE list stays well under the bound of a plain text.
TEST_F(QuzProtocolTest, AnOversizedTextGoesToTheBadTreeUnread) {
  server();
  // Each size is one byte over its bound: 65537 for a ctrl text, whose bound is 64 KiB, and
  // 67108865 for a plain one, whose bound is 64 MiB.
  struct Case {
    const char* suffix;
    off_t size;
  } cases[] = {{"ctrl", 64 * 1024 + 1}, {"plain", 64 * 1024 * 1024 + 1}};
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    paths.push_back(drop("peer", "rcp", 0, "xxx", c.suffix, "HAVE\tx"));
    ASSERT_EQ(0, ::truncate(paths.back().c_str(), c.size));  // sparse: no disk taken
  }
  // At 200 KiB this would break the ctrl bound, so it also shows that the two kinds are measured
  // separately.
  const std::string have = "HAVE\t" + std::string(200 * 1024, 'h');
  text("peer", have);
  // More than one pass, so that a file left in place would be reported again and fail the count of
  // one below.
  for (int i = 0; i < 3; ++i) pass();
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
    const std::string base = path.substr(path.rfind('/') + 1);
    // The search covers the whole bad tree and matches on part of the name, since the moved file
    // may carry a prefix.
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "bad"))
      if (e.path().filename().string().find(base) != std::string::npos)
        found.push_back(e.path().string());
    ASSERT_EQ(1u, found.size()) << base << "\n" << log();
    // The length must be unchanged, so the text was moved and neither cut nor rewritten.
    EXPECT_EQ(static_cast<uintmax_t>(cases[i].size), std::filesystem::file_size(found[0]));
    const std::string report = "message " + path + " of " + std::to_string(cases[i].size) +
                               " bytes is larger than any message";
    EXPECT_EQ(1u, occurrences(log(), report)) << log();
  }
  EXPECT_EQ(0u, testsupport::entryNames(dir_ / "poll").size()) << "the HAVE list is handled";
  EXPECT_FALSE(logHas("can't parse control message")) << log();
  // Also keeps the contents of these texts from being copied into the log.
  EXPECT_LT(log().size(), 16384u);
}

}  // namespace
