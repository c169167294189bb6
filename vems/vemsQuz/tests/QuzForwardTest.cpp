// Forwarding to the clients that want a file, the HAVE lists of backlog windows and the
// serving of REQUEST messages from a detached process.
#include <sstream>
#include <sys/stat.h>

#include "QuzFixture.h"
#include "TimeStamp.h"

namespace {

using quztest::contains;
using quztest::Frame;

class QuzForwardTest : public quztest::QuzFixture {
 protected:
  void SetUp() override {
    QuzFixture::SetUp();
    // Tonight is 2026-12-18.
    ::setenv("TIMESTAMP_NOW", "2026-12-18T20:00:00", 1);
  }
  // The connect message must be dropped before the subscription, since it tells the server where
  // to send the answers. One pass then takes in both.
  void subscribe(const std::string& name, const std::string& text) {
    connect(name);
    this->text(name, text);
    pass();
  }
  // A frame stored in the data root under its archive name.
  std::string stored(double mjd, const std::string& chip = "ccd1") {
    // The night is not the calendar date: 07:12 on 2026-12-18 still belongs to the night
    // 2026-12-17. The directory follows the night, the file name the time itself.
    const std::string night = TimeStamp(mjd).getNight();
    makeDir("data/" + night);
    const std::string path =
        dir_ / ("data/" + night + "/KVT." + TimeStamp(mjd).getTimeStamp() + ".fits");
    Frame f;
    f.mjd = mjd;
    f.chip = chip;
    EXPECT_EQ(0, quztest::writeFrame(path, f));
    // Returned relative to the data root with a leading slash, the form in which HAVE and REQUEST
    // messages name files.
    return "/" + night + "/KVT." + TimeStamp(mjd).getTimeStamp() + ".fits";
  }
  std::string logOf(const std::string& part) const {
    std::istringstream in(log());
    std::string line;
    while (std::getline(in, line))
      if (contains(line, part)) return line;
    return "";
  }
};

TEST_F(QuzForwardTest, AFileGoesToTheClientsThatWantIt) {
  server();
  subscribe("fits", subscribeText(200, FITSFRAME));
  subscribe("fits-ccd2", subscribeText(200, FITSFRAME, "DET.CHIP1.ID='ccd2'"));
  subscribe("fits-ccd1", subscribeText(200, FITSFRAME, "DET.CHIP1.ID='ccd1'"));
  subscribe("others", subscribeText(200, OTHERSFILE));
  subscribe("all", subscribeText(300, ALLFILES));
  // A window that ended on 2026-12-02 lies wholly in the past, so this client gets no newly
  // arriving files.
  subscribe("closed", subscribeText(200, FITSFRAME, "*", 1, "2026-12-01", "2026-12-02"));
  connect("mon");
  text("mon", "MONITOR\ts3cret");
  pass();
  Frame f;
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "a.fits", frame("a.fits", f));
  // Sent as another file type but holding a frame. The clients of frames get it too, which is why
  // "fits" expects 2 files and "others" only 1, and the chip condition is applied to it as well.
  deliver("PELNOVEMC-x", "KVT", OTHERSFILE, "t.tfits", frame("t.tfits", f));
  pass();
  pass();
  const struct {
    const char* client;
    size_t files;
  } expected[] = {{"fits", 2}, {"fits-ccd2", 0}, {"fits-ccd1", 2}, {"others", 1},
                  {"all", 2},  {"closed", 0},    {"mon", 0}};
  for (const auto& e : expected) EXPECT_EQ(e.files, bulks(e.client).size()) << e.client;
  // The night travels as the message id: the frame's own, tonight for other files.
  for (const std::string& b : bulks("all"))
    EXPECT_EQ(0u, b.find(contains(b, "tfits") ? ".2026-12-18," : ".2025-12-17,")) << b;
  EXPECT_TRUE(logHas("QUZ-wshost: forwarding sequentially file t.tfits to others"));
}

// Subscribers that ask for a backlog are told at once which stored files fall into their window,
// in order of time.
TEST_F(QuzForwardTest, HaveListsOfBacklogWindows) {
  server();
  const std::string tonight1 = stored(61392.9);   // 2026-12-18T21:36
  const std::string yesterday = stored(61392.3);  // 2026-12-18T07:12: night 2026-12-17
  const std::string early = stored(61391.8);      // 2026-12-17T19:12: night 2026-12-17
  // Not a frame, so it must stay out of the lists for FITSFRAME and appear only in the one for
  // ALLFILES at the end.
  testsupport::writeFile(dir_ / "data/2026-12-17/notes.log", "x", 0444);
  ASSERT_EQ("2026-12-18", std::string(TimeStamp(61392.9).getNight()));
  // Without dates the window is tonight. Plain dates cover whole nights including the last, so
  // 2026-12-17 takes in the file from 07:12 the next morning. A since with a time cuts within the
  // night: 22:00 leaves out the file from 19:12. An empty window still gets an answer, a bare
  // HAVE.
  const struct {
    const char* since;
    const char* to;
    std::string have;
  } cases[] = {
      {"*", "*", "HAVE\t" + tonight1},
      {"2026-12-16", "2026-12-17", "HAVE\t" + early + "\t" + yesterday},
      {"2026-12-17T22:00:00", "*", "HAVE\t" + yesterday + "\t" + tonight1},
      {"2026-12-10", "2026-12-11", "HAVE"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new client for each case, so that its directory holds just the one answer.
    const std::string name = "sub-" + std::to_string(n++);
    subscribe(name, subscribeText(200, FITSFRAME, "*", 1, c.since, c.to));
    ASSERT_EQ(1u, texts(name).size()) << c.since;
    EXPECT_EQ(c.have, texts(name)[0]) << c.since;
  }
  subscribe("every", subscribeText(200, ALLFILES, "*", 1, "2026-12-17", "2026-12-17"));
  EXPECT_EQ("HAVE\t" + early + "\t" + yesterday + "\t/2026-12-17/notes.log", texts("every")[0]);
}

TEST_F(QuzForwardTest, ARequestIsServedFromADetachedProcessAndPathsStayInTheDataRoot) {
  server();
  subscribe("sub", subscribeText(200, ALLFILES));
  const std::string a = stored(61392.9);
  const std::string b = stored(61392.95);
  // Two paths climb out of the data root, one directly and one by way of a night directory, and
  // they are mixed with two good ones. The bad paths are logged and skipped; they neither stop the
  // request nor spoil its OK status.
  text("sub", "REQUEST\t/../../etc/passwd\t" + a + "\t/2026-12-18/../../passwd\t" + b);
  pass();
  // The files are sent by another process, so the test waits for its closing log line before it
  // counts them.
  ASSERT_TRUE(testsupport::waitFor([&] {
    return logHas("QUZ-wshost (backlog): End of the treatment of REQUEST by sub. Status is OK ");
  })) << log();
  EXPECT_EQ(2u, bulks("sub").size());
  EXPECT_TRUE(
      logHas("QUZ-wshost (backlog): can't access file: " + (dir_ / "data") + "/../../etc/passwd"));
  EXPECT_TRUE(
      logHas("(backlog): can't access file: " + (dir_ / "data") + "/2026-12-18/../../passwd"));
}

TEST_F(QuzForwardTest, ARequestWhoseThirdFileFailsStopsAndTheClientIsResubscribed) {
  server();
  subscribe("sub", subscribeText(200, ALLFILES));
  const std::string a = stored(61392.9), b = stored(61392.91), d = stored(61392.93);
  // A name the client's poll directory cannot take with the message fields around it.
  const std::string longName = "/2026-12-18/" + std::string(230, 'x') + ".dat";
  testsupport::writeFile(dir_ / ("data" + longName), "x", 0444);
  text("sub", "REQUEST\t" + a + "\t" + b + "\t" + longName + "\t" + d);
  pass();
  ASSERT_TRUE(testsupport::waitFor([&] {
    return logHas("QUZ-wshost (backlog): End of the treatment of REQUEST by sub. Status is NOK ");
  })) << log();
  // The two files before the bad one have arrived; d, which comes after it, is never sent.
  EXPECT_EQ(2u, bulks("sub").size());
  // Logged by the detached worker, which may still be on its way.
  EXPECT_TRUE(testsupport::waitFor([&] {
    return logHas("QUZ-wshost (backlog): sending a request to QUZ-wshost for unsubscribing sub");
  })) << log();
  // The server itself drops the client and asks it back.
  ASSERT_TRUE(testsupport::waitFor([&] {
    // This server polls only when the test tells it to, and the worker's request may come at any
    // moment, so every try makes a pass.
    pass();
    return clientNames().empty();
  })) << log();
  ASSERT_TRUE(testsupport::waitFor([&] { return hasText("sub", "RESUBSCRIBE\t"); })) << log();
}

TEST_F(QuzForwardTest, WithThreadsEverySubscriberGetsTheFile) {
  // Must come before the server is built; the fixture turns threads off again afterwards.
  RCPW::setUsePthreads(true);
  server();
  subscribe("sub-a", subscribeText(200, FITSFRAME));
  subscribe("sub-b", subscribeText(200, FITSFRAME));
  subscribe("sub-c", subscribeText(200, PAFFILE));
  Frame f;
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "a.fits", frame("a.fits", f));
  pass();
  // The counts can be read right after the pass, because the sending threads are joined before it
  // returns, as the log line checked below shows.
  EXPECT_EQ(1u, bulks("sub-a").size());
  EXPECT_EQ(1u, bulks("sub-b").size());
  EXPECT_EQ(0u, bulks("sub-c").size());
  EXPECT_TRUE(logHas("QUZ-wshost: forwarding concurrently file "));
  EXPECT_TRUE(logHas("successfully joined thread 1"));
  std::ostringstream report;
  quz_->makeReportInfo(report);
  EXPECT_TRUE(contains(report.str(), "\nConcurrent data delivery: ON\n"));
}

}  // namespace
