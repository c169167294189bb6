// A server client against the scripted server peer: connection, subscription, the
// answers to HAVE, INFO, RESUBSCRIBE and SHUTDOWN, and the files the server forwards.
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "PrivateMount.h"
#include "VEMCFixture.h"
#include "WaitFor.h"

namespace {

using std::chrono::seconds;

// Cues must carry exactly this name, since the peer hands it to send() as the recipient.
const char* const SELF = "quzSubscribe-wshost";

// The client runs in this process and the peer in a child process. A test steers the peer through
// cue files and learns what it received from the events file, so it has to wait for an event
// before comparing texts.
class QuzPeerTest : public vemstest::VEMCFixture {
 protected:
  void SetUp() override {
    VEMCFixture::SetUp();
    cues_ = makeDir("cues");
    events_ = dir_ / "events";
  }
  void TearDown() override {
    if (peer_) peer_->stop();
    VEMCFixture::TearDown();
  }

  void startPeer() {
    ::mkdir(quz_.c_str(), 0755);
    testsupport::ChildProcess::Options options;
    options.outputPath = dir_ / "peer.out";
    peer_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{QUZPEER, "QUZ-wshost", quz_, events_, cues_}, options);
  }
  // The peer sends text to the client.
  void cue(const std::string& content) {
    // The counter runs on across the tests of one process, and the four digits make the peer's
    // sort by name match the order of sending: "0002" comes before "0010".
    static int n = 0;
    const std::string tmp = dir_ / "cue.tmp";
    testsupport::writeFile(tmp, content);
    char name[32];
    std::snprintf(name, sizeof name, "/%04d", ++n);
    // The peer looks into the cue directory about every 20 ms, so the file is written elsewhere
    // and moved in complete; written in place, it could be read half done and then removed.
    ASSERT_EQ(0, std::rename(tmp.c_str(), (cues_ + name).c_str()));
  }
  void cueText(const std::string& text) { cue(std::string("plain ") + SELF + "\n" + text); }
  std::string events() const { return readFile(events_); }
  // This is a plain substring search over the whole file: "SUBSCRIBE" is also found inside
  // "UNSUBSCRIBE", so an ambiguous word needs the text that follows it.
  bool eventsHave(const std::string& part) const {
    return events().find(part) != std::string::npos;
  }
  // Lets the client poll until cond holds (at most 10 s).
  bool pumpUntil(vemstest::TestVEMC& v, const std::function<bool()>& cond) {
    // Nothing else drives the client while the test waits, so each round reads once before it
    // tests cond.
    return testsupport::waitFor([&] {
      int n = 0;
      v.read(n);
      return cond();
    });
  }
  vemstest::TestVEMC& subscribed(const vemstest::ClientOptions& o = vemstest::ClientOptions()) {
    startPeer();
    vemstest::TestVEMC& v = client(o);
    v.handleWait();
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // returning a reference.
    EXPECT_TRUE(testsupport::waitFor([&] { return eventsHave("SUBSCRIBE"); })) << events();
    return v;
  }

  std::string cues_, events_;
  std::unique_ptr<testsupport::ChildProcess> peer_;
};

// The server is not there at first: the client retries every 5 seconds, logging each
// attempt, and subscribes as soon as the server's directory appears.
TEST_F(QuzPeerTest, ReconnectLoopThenTheSubscribeTextFieldByField) {
  vemstest::TestVEMC& v = client();
  ::rmdir(quz_.c_str());
  // The first wait starts the peer, and startPeer() makes the directory itself before it forks, so
  // the directory is there at the next attempt. One failed attempt thus gives waits equal to {5}.
  v.onWait = [&](unsigned) {
    if (!peer_) startPeer();
    if (v.waits.size() > 3) v.quit();  // bounds the retries should the peer not come up
  };
  v.handleWait();
  EXPECT_EQ(std::vector<unsigned>({5}), v.waits);
  EXPECT_TRUE(logHas(
      "quzSubscribe-wshost: could not connect to QUZ-wshost on wshost, will try again in 5 secs"))
      << log();
  ASSERT_TRUE(testsupport::waitFor([&] { return eventsHave("SUBSCRIBE"); })) << events();
  // The peer writes a newline inside a text as backslash and n, so the real newline after the last
  // tab shows that the message ends with an empty field.
  EXPECT_TRUE(
      eventsHave("plain quzSubscribe-wshost SUBSCRIBE\ts3cret\t200\t1\t0\t0\t0\t*\t*\t*\t\n"))
      << events();
  EXPECT_TRUE(v.isConnected("QUZ-wshost"));
  v.handleWait();  // connected: nothing more is sent
  v.cleanup();
  ASSERT_TRUE(testsupport::waitFor([&] { return eventsHave("UNSUBSCRIBE"); })) << events();
  EXPECT_TRUE(eventsHave("plain quzSubscribe-wshost UNSUBSCRIBE\tquzSubscribe-wshost\n"));
  const std::string e = events();
  EXPECT_EQ(e.find("SUBSCRIBE\ts3cret"), e.rfind("SUBSCRIBE\ts3cret")) << "subscribed once";
}

TEST_F(QuzPeerTest, HaveListsAreAnsweredWithTheMissingFilesOnly) {
  vemstest::TestVEMC& v = subscribed();
  const std::string night = makeDir("backlog/2026-12-18");
  testsupport::writeFile(night + "/a.fits", "a");
  testsupport::writeFile(night + "/b.fits", "b");
  // The link points nowhere, so a check that follows links would call c.fits missing. The expected
  // count of 0 requires the link itself to count as a file held.
  ASSERT_EQ(0, ::symlink("/nonexistent/c.fits", (night + "/c.fits").c_str()));
  cueText("HAVE\t/2026-12-18/a.fits\t/2026-12-18/b.fits\t/2026-12-18/c.fits");
  ASSERT_TRUE(pumpUntil(v, [&] { return v.requested.size() == 1; })) << log();
  EXPECT_EQ(0, v.requested[0]);
  // a.fits is held and drops out; d.fits is missing from an existing night, and the night of
  // e.fits has no directory. Both go into one request in list order, so the counts become {0, 2}.
  cueText("HAVE\t/2026-12-18/a.fits\t/2026-12-18/d.fits\t/2026-12-19/e.fits");
  ASSERT_TRUE(pumpUntil(v, [&] { return eventsHave("REQUEST"); })) << log() << events();
  EXPECT_TRUE(
      eventsHave("plain quzSubscribe-wshost REQUEST\t/2026-12-18/d.fits\t/2026-12-19/e.fits\n"))
      << events();
  EXPECT_EQ(std::vector<int>({0, 2}), v.requested);
  EXPECT_TRUE(logHas("Requesting /2026-12-18/d.fits")) << log();
  cueText("HAVE");
  ASSERT_TRUE(pumpUntil(v, [&] { return v.requested.size() == 3; })) << log();
  EXPECT_EQ(0, v.requested[2]);
}

TEST_F(QuzPeerTest, ShutdownWordsEndTheTaskAndHaveXIsUnknown) {
  vemstest::TestVEMC& v = subscribed();
  cueText("HAVEX\t/2026-12-18/a.fits");
  ASSERT_TRUE(pumpUntil(v, [&] { return logHas("unknown message received: HAVEX"); })) << log();
  EXPECT_FALSE(v.quitRequested());
  EXPECT_TRUE(v.requested.empty());
  // HAVE has to match as a whole word, but SHUTDOWN is obeyed even with a further letter after it.
  cueText("SHUTDOWNX");
  ASSERT_TRUE(pumpUntil(v, [&] { return v.quitRequested() != 0; })) << log();
  EXPECT_TRUE(logHas("quzSubscribe-wshost: received message SHUTDOWNX from QUZ-wshost")) << log();
  EXPECT_TRUE(testsupport::entryNames(poll_).empty()) << "every message consumed";
}

TEST_F(QuzPeerTest, InfoIsAnsweredWithTheReport) {
  vemstest::ClientOptions o;
  o.backlog = true;
  o.since = "2026-12-01";
  vemstest::TestVEMC& v = subscribed(o);
  cueText("INFO\tquzSubscribe-wshost");
  ASSERT_TRUE(pumpUntil(v, [&] { return eventsHave("REPORT"); })) << log() << events();
  const std::string report = events().substr(events().find("plain quzSubscribe-wshost REPORT"));
  // The report is compared in two pieces, which leaves the value of the timestamp between them
  // unchecked. Its own newlines appear escaped; the last real one ends the event line.
  for (const std::string& line :
       {std::string("REPORT\tquzSubscribe-wshost\\nVersion: 4.3.7\\nTimestamp: "),
        "\\nTask name: quzSubscribe-wshost\\nLog path:  " + dir_.path() + "\\nData path: " + data_ +
            "\\nPolling path: " + poll_ + "\\nBad dir path: " + bad_ +
            "\\nDatabase log: No\\nConnection String: " + std::getenv("QUZ_CONFIG") +
            "\\nQUZ host: wshost\\nQUZ Status: connected to QUZ-wshost\\nFile type: 1 ( 1=Fits, "
            "2=Paf, 3=Logs, 4=All, 5=Others files )\\nPriority: 200\\nBacklog: Yes\\nBacklog "
            "since: 2026-12-01\\nBacklog to: *\\nBacklog path: " +
            backlog_ +
            "\\nBulk messages sent: 0\\nBulk messages received: 0\\nAverage "
            "throughput: 0 KB/sec\\n\n"})
    EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
}

TEST_F(QuzPeerTest, FilesFromTheServerLandUnderTheirNights) {
  vemstest::TestVEMC& v = subscribed();
  const std::string src = makeDir("src");
  testsupport::writeFile(src + "/setup.paf", "paf");
  testsupport::writeFile(src + "/53005.5", "frame");
  cue(std::string("bulk ") + SELF + " 2026-12-18 2 " + src + "/setup.paf\n");
  // This file name is a modified Julian date: 53005 is 2004-01-01 and .5 is noon, which gives the
  // night directory and the time in the new name. In the cue before, the id is itself the night
  // and the file name is kept.
  cue(std::string("bulk ") + SELF + " KWC 1 " + src + "/53005.5\n");
  ASSERT_TRUE(pumpUntil(v, [&] { return v.bulkMessagesReceived() == 2; })) << log() << events();
  EXPECT_EQ("paf", readFile(data_ + "/2026-12-18/setup.paf"));
  EXPECT_EQ("frame", readFile(data_ + "/2004-01-01/KWC.2004-01-01T12:00:00.000.fits"));
}

TEST_F(QuzPeerTest, ResubscribeWaitsForDiskSpaceThenSubscribesWithBacklog) {
  const std::string small = makeDir("small");
  // A private mount namespace: the small file system disappears with the test process.
  if (!testsupport::privateMountNamespace() || !testsupport::mountTmpfs(small, "50m"))
    GTEST_SKIP() << "no private mount namespace here";
  vemstest::ClientOptions o;
  o.dataRoot = small;
  o.backlog = true;
  o.since = "2026-12-01";
  vemstest::TestVEMC& v = subscribed(o);
  cueText("RESUBSCRIBE\t");
  ASSERT_TRUE(pumpUntil(v, [&] { return v.resubscribe() != 0; })) << log();
  // The remount enlarges the file system during the client's first wait, so the first handleWait()
  // returns 1 with the resubscription still pending and the second one carries it out.
  v.onWait = [&](unsigned) { ::mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT, "size=200m"); };
  EXPECT_EQ(1, v.handleWait());
  EXPECT_TRUE(logHas("quzSubscribe-wshost: File system full on " + small +
                     ": only 50 MB are available. Waiting 1 minute"))
      << log();
  EXPECT_EQ(std::vector<unsigned>({60}), v.waits);
  EXPECT_EQ(1, v.resubscribe());
  EXPECT_EQ(0, v.handleWait());
  EXPECT_EQ(0, v.resubscribe());
  EXPECT_TRUE(logHas("available blocks: resubscribed to QUZ-wshost with backlog from 2026-12-01\n"))
      << log();
  // The first subscription already sent this same text, so the second shows only as a repeat: find
  // and rfind agree when the text is there once or not at all, and differ once it is there twice.
  const std::string again = "SUBSCRIBE\ts3cret\t200\t1\t0\t1\t0\t*\t2026-12-01\t*\t\n";
  ASSERT_TRUE(testsupport::waitFor([&] {
    const std::string e = events();
    return e.find(again) != e.rfind(again);
  })) << events();
}

}  // namespace
