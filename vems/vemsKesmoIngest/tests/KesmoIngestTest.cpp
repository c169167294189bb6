// The archive-server ingestion client on the road: quz and sendQUZ as child processes,
// the client in this process (its 30 s pauses recorded instead of slept), the archive
// server stand-in behind it; the program's command line as a child process.
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KesmoServerProcess.h"
#include "QuzRoad.h"
#include "QuzTestFrame.h"
#include "RCPWTask.h"
#include "TimeStamp.h"
#include "kesmoIngest.h"

namespace {

using roadtest::contains;
using roadtest::linkExists;

// Observation time of the standard frame. The tests add 0.001 or 0.002 days to it (86.4 s and
// 172.8 s), enough to give each frame an archive id of its own.
constexpr double MJD = 61027.25;

// The real client with its pause replaced, so a failed delivery costs the test no time and leaves
// a trace that can be checked.
class TestIngest : public kesmoIngest {
 public:
  using kesmoIngest::kesmoIngest;
  // Returns 0 at once and notes the seconds asked for; an empty waits therefore means that no
  // pause was requested.
  int retryWait(unsigned seconds) override {
    waits.push_back(seconds);
    return 0;
  }
  std::vector<unsigned> waits;
};

// Every file below dir, as paths relative to it.
void listTree(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  DIR* d = ::opendir(dir.c_str());
  // A directory that cannot be opened adds nothing, so a tree that does not exist yet gives an
  // empty list, not a failure.
  if (d == nullptr) return;
  while (struct dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    const std::string path = dir + "/" + n;
    // stat follows symbolic links, so a link to a directory is descended into, while a dangling
    // link is listed as a file.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      listTree(path, prefix + n + "/", out);
    else
      out.push_back(prefix + n);
  }
  ::closedir(d);
}

// Joins the pieces of the road: startQuz() runs the server, ingest() creates the client in this
// process, sendFrame() feeds a frame in, and pollUntil() drives the client until the archive or
// the log shows the result.
class KesmoIngestTest : public roadtest::QuzRoad {
 protected:
  void SetUp() override {
    QuzRoad::SetUp();
    // The client runs in this process and not as a child, so the road's environment has to be set
    // here too.
    for (const auto& e : env_) ::setenv(e.first.c_str(), e.second.c_str(), 1);
    ::unsetenv("TIMESTAMP_NOW");
    ::unsetenv("KESMO_SERVERS");
    VEMC::setTimeOuts(1, 1, 10);
    // The client's remote copy test writes into the current directory.
    char cwd[PATH_MAX];
    // Remembered so that TearDown can return to it; the change of directory holds for the whole
    // test process.
    if (::getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
    ASSERT_EQ(0, ::chdir((dir_ / "work").c_str()));
  }
  void TearDown() override {
    // The client goes first, ahead of the task list and the road it was working with.
    ingest_.reset();
    RCPWTask::clearTasks();
    ::unsetenv("TIMESTAMP_NOW");
    QuzRoad::TearDown();
    if (!oldCwd_.empty()) (void)::chdir(oldCwd_.c_str());
  }
  TestIngest& ingest(int cleanup = 0) {
    const std::string host = "127.0.0.1";
    // The null server list selects the host and port mode. The last three values are cleanup, a
    // timeout of 5 and wait 1, which the report test looks for again. A second call replaces the
    // earlier client.
    ingest_.reset(new TestIngest(
        "kesmoIngest-wshost", nullptr, "wshost", nullptr, (dir_ / "sub").c_str(),
        (dir_ / "subpoll").c_str(), (dir_ / "backlog").c_str(), 2, 200, (dir_ / "log").c_str(),
        "kesmoIngest-wshost", (dir_ / "subbad").c_str(), nullptr, host.c_str(), kesmo_.port(),
        false, nullptr, ALLFILES, true, "*", "*", cleanup, 5, 1));
    EXPECT_EQ(0, ingest_->status());
    // A client that did not get through its set-up fails here, with the diagnostics, and not later
    // as an unexplained timeout.
    EXPECT_EQ(0, ingest_->handleWait()) << diagnostics();
    return *ingest_;
  }
  // Poll passes until cond holds (bounded).
  bool pollUntil(const std::function<bool()>& cond, int seconds = 20) {
    // Nothing else drives the client, so each round makes one read() and then tests cond. The
    // condition is never looked at in the middle of a pass.
    return testsupport::waitFor(
        [&] {
          int n = 0;
          ingest_->read(n);
          return cond();
        },
        std::chrono::seconds(seconds));
  }
  std::vector<std::string> archived() const {
    std::vector<std::string> out;
    listTree(kesmo_.root(), "", out);
    return out;
  }
  // Matches any part of the relative path, so callers need not know the directory in which the
  // archive server put the file.
  bool archivedLike(const std::string& part) const {
    for (const std::string& f : archived())
      if (contains(f, part)) return true;
    return false;
  }
  std::string ingestLog() const { return logs("kesmoIngest"); }
  // Writes a frame with the given time into the instrument directory and sends it. The time, not
  // the file name, decides the archive id that the tests look for.
  std::string sendFrame(const std::string& name, double mjd) {
    quztest::Frame f;
    f.mjd = mjd;
    const std::string path = dir_ / ("inst/" + name);
    EXPECT_EQ(0, quztest::writeFrame(path, f));
    EXPECT_EQ(0, send(path)) << testsupport::readFile(dir_ / "send.out");
    return path;
  }
  std::string night() const { return TimeStamp(MJD).getNight(); }
  // Builds the name expected for a frame: the prefix and the time stamp of its MJD, without the
  // .fits extension.
  std::string archiveId(double mjd) const {
    return "KVT." + std::string(TimeStamp(mjd).getTimeStamp());
  }

  KesmoServerProcess kesmo_;
  std::unique_ptr<TestIngest> ingest_;
  std::string oldCwd_;
};

TEST_F(KesmoIngestTest, AFrameIsArchivedAndALogFileKeptCompressed) {
  startQuz();
  TestIngest& k = ingest();
  sendFrame("one.fits", MJD);
  const std::string log = dir_ / "inst/night.log";
  std::string text;
  // 200 numbered lines, so that a truncated or reordered copy would not compare equal after
  // unpacking.
  for (int i = 0; i < 200; ++i) text += "line of the night log " + std::to_string(i) + "\n";
  testsupport::writeFile(log, text);
  ASSERT_EQ(0, send(log));
  ASSERT_TRUE(pollUntil([&] {
    return archivedLike(archiveId(MJD) + ".fits") && archivedLike("night.log.Z");
  })) << diagnostics();
  // No pause was asked for, so neither file needed a second attempt.
  EXPECT_TRUE(k.waits.empty());
  EXPECT_TRUE(contains(ingestLog(), "sending FITS FILE "));
  EXPECT_TRUE(contains(ingestLog(), "sending NON-FITS FILE "));
  EXPECT_TRUE(contains(ingestLog(), "delivered "));
  EXPECT_TRUE(linkExists(dir_ / ("backlog/" + night() + "/" + archiveId(MJD) + ".fits")))
      << diagnostics();
  // The poll above has already proved that a night.log.Z exists, so this loop cannot pass by
  // finding nothing. Unpacking shows that the content survived, not just the name.
  for (const std::string& f : archived()) {
    if (!contains(f, "night.log.Z")) continue;
    std::string out;
    ASSERT_EQ(0,
              testsupport::runProgram(
                  {"/bin/sh", "-c", "uncompress -c '" + kesmo_.root() + "/" + f + "'"}, "", &out));
    EXPECT_EQ(text, out);
  }
  // The archive server must also be told about the compression: both parameters have to stand in
  // the same request.
  const std::vector<std::string> params = kesmo_.requests();
  bool compressed = false;
  for (const std::string& r : params)
    if (contains(r, "compression=compress") && contains(r, "compression_ext=Z")) compressed = true;
  EXPECT_TRUE(compressed);
}

TEST_F(KesmoIngestTest, ARefusedFileBlocksNothingBehindIt) {
  startQuz();
  TestIngest& k = ingest();
  // Set before the frame is sent, so that its very first delivery is refused.
  kesmo_.refuse(archiveId(MJD));
  sendFrame("first.fits", MJD);
  ASSERT_TRUE(pollUntil([&] { return !k.waits.empty(); })) << diagnostics();
  // The 30 is RETRY_WAIT_, which the client also writes into its log message.
  EXPECT_EQ(30u, k.waits.front());
  EXPECT_TRUE(contains(ingestLog(), "couldn't deliver ")) << ingestLog();
  EXPECT_TRUE(contains(ingestLog(), " to KEST. Reply from KESMO was: "));
  EXPECT_TRUE(contains(ingestLog(), ".  Waiting 30 seconds"));
  // Sent while the first frame is still refused. Its arrival shows that the failed one was put
  // behind it, and the check after the poll that the first was not archived meanwhile.
  sendFrame("second.fits", MJD + 0.001);
  ASSERT_TRUE(pollUntil([&] { return archivedLike(archiveId(MJD + 0.001)); })) << diagnostics();
  EXPECT_FALSE(archivedLike(archiveId(MJD)));
  // Taken again once the archive server accepts it and its pause is over.
  kesmo_.clear();
  ::setenv("TIMESTAMP_NOW", std::to_string(TimeStamp::now() + 60).c_str(), 1);
  // The clock was set 60 s ahead, beyond the 30 s pause, so the failed frame is due without real
  // waiting. SetUp and TearDown both clear the variable, which keeps the shift out of other tests.
  ASSERT_TRUE(pollUntil([&] { return archivedLike(archiveId(MJD)); })) << diagnostics();
}

TEST_F(KesmoIngestTest, ABadFileCountsAsDeliveredAndCleanupKeepsTheLink) {
  startQuz();
  // Cleanup is on here, so the client deletes its own copy after a delivery.
  ingest(1);
  kesmo_.markBad(archiveId(MJD + 0.002));
  sendFrame("bad.fits", MJD + 0.002);
  sendFrame("one.fits", MJD);
  const std::string link = dir_ / ("backlog/" + night() + "/" + archiveId(MJD) + ".fits");
  // Once the link is seen, the read() that made it has returned, so the deletion checked next is
  // not raced.
  ASSERT_TRUE(pollUntil([&] { return linkExists(link); })) << diagnostics();
  EXPECT_FALSE(linkExists(dir_ / ("sub/" + night() + "/" + archiveId(MJD) + ".fits")));
  EXPECT_TRUE(contains(ingestLog(), "deleting file " + archiveId(MJD) + ".fits after delivery"));
  // A file the archive server calls bad: done, never retried.
  ASSERT_TRUE(pollUntil([&] { return contains(ingestLog(), "KESMO_ER_DAPI_BAD_FILE"); }))
      << diagnostics();
  EXPECT_TRUE(contains(
      ingestLog(),
      archiveId(MJD + 0.002) + ".fits to KEST. Reply from KESMO was: KESMO_ER_DAPI_BAD_FILE"))
      << ingestLog();
  // Being called bad is logged as a reply but not as a failed delivery, and it causes no pause.
  EXPECT_FALSE(contains(ingestLog(), "couldn't deliver"));
  EXPECT_TRUE(ingest_->waits.empty()) << ingestLog();
}

TEST_F(KesmoIngestTest, TheReportInHostAndPortMode) {
  TestIngest& k = ingest();
  std::ostringstream os;
  k.makeReportInfo(os);
  const std::string r = os.str();
  const std::vector<std::string> lines = {"Kesmo Servers: \n",
                                          "Kesmo Host: 127.0.0.1\n",
                                          "Kesmo Port: " + std::to_string(kesmo_.port()) + "\n",
                                          "Kesmo Timeout: 5\n",
                                          "Kesmo Wait: 1\n",
                                          "Cleanup: 0\n",
                                          "Kesmo Version: "};
  for (const std::string& line : lines) EXPECT_TRUE(contains(r, line)) << line << "\n" << r;
}

// Runs the real program: first the refused command lines, then a start with a server list, then
// -version.
TEST_F(KesmoIngestTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string text;
    // True when the usage text must follow the message; a missing host or port gives the message
    // alone.
    bool usage;
  };
  const std::vector<Case> cases = {
      {{}, {}, "[ERROR] use -kesmohost or the environment variable KESMO_HOST", false},
      {{"-kesmohost", "h"},
       {},
       "[ERROR] use -kesmoport or the environment variable KESMO_PORT",
       false},
      {{"-kesmohost", "h", "-kesmoport", "1", "-kesmotimeout", "0"},
       {},
       "invalid value for option -kesmoTimeout: should be greater than 0",
       true},
      {{"-kesmohost", "h", "-kesmoport", "1", "-cleanup", "2"},
       {},
       "invalid value for option -cleanup: should be 0 or 1",
       true},
      {{"-kesmowait", "3"},
       {{"KESMO_SERVERS", "h:1"}},
       "invalid value for option -kesmoWait",
       true},
      {{"-filetype", "XYZ"}, {}, "Invalid argument XYZ for -filetype option", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = "cmd" + std::to_string(++n) + ".out";
    testsupport::ChildProcess::Options o = options(out);
    for (const auto& e : c.env) o.environment[e.first] = e.second;
    // Removes the variables a case does not set, as values from the tester's own shell would
    // supply the host or port whose absence is being tested.
    for (const char* u : {"KESMO_HOST", "KESMO_PORT", "KESMO_SERVERS"})
      if (!c.env.count(u)) o.unsetEnvironment.push_back(u);
    std::vector<std::string> argv = {KESMOINGEST_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testsupport::ChildProcess p(argv, o);
    EXPECT_NE(0, p.wait(20000)) << c.text;
    const std::string text = testsupport::readFile(dir_ / out);
    EXPECT_TRUE(contains(text, c.text)) << text;
    EXPECT_EQ(c.usage, contains(text, "\nUsage: kesmoIngest [command_line_option]*\n")) << text;
  }
  // With a server list, host and port are neither needed nor used.
  testsupport::ChildProcess::Options o = options("list.out");
  o.environment["KESMO_SERVERS"] = kesmo_.address();
  startQuz();
  // Port 0 and an empty host would be refused on their own; the program has to start because the
  // list makes both irrelevant.
  testsupport::ChildProcess p(
      {KESMOINGEST_PROGRAM, "-quzdata", dir_ / "sub", "-polldir", dir_ / "subpoll", "-logpath", "-",
       "-kesmoport", "0", "-kesmohost", ""},
      o);
  ASSERT_TRUE(testsupport::waitFor([&] {
    // The output file may not exist yet in the first rounds, so it is looked for before it is
    // read.
    return linkExists(dir_ / "list.out") &&
           contains(testsupport::readFile(dir_ / "list.out"), "Kesmo Servers: " + kesmo_.address());
  })) << testsupport::readFile(dir_ / "list.out");
  EXPECT_TRUE(contains(testsupport::readFile(dir_ / "list.out"),
                       "Parsing kesmo servers \"" + kesmo_.address() + "\""));
  // The subscriber is in its main loop by now and has to be stopped from here.
  p.stop();
  // The extra word shows that -version answers before the rest of the line is read.
  testsupport::ChildProcess v({KESMOINGEST_PROGRAM, "-version", "x"}, options("version.out"));
  EXPECT_EQ(0, v.wait(20000));
  const std::string version = testsupport::readFile(dir_ / "version.out");
  EXPECT_EQ(0u, version.find("VEMS Version: 4.3.7\nKESMO Version: ")) << version;
}

}  // namespace
