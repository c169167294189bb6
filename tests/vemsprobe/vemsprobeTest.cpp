// Two tasks in two processes exchange a ctrl, a plain and a bulk message.
#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace {

// An unreadable or not yet written file counts as empty, so the polling lambdas below simply retry
// instead of ending the test with an exception.
std::string contents(const std::string& path) {
  try {
    return testsupport::readFile(path);
  } catch (...) {
    return "";
  }
}

// One way of reaching the listener; what also becomes the suffix of the test's name.
struct Route {
  const char* what;
  const char* host;  // of the listener as the sender sees it; null: own host
};

class VemsProbeTest : public ::testing::TestWithParam<Route> {};

TEST_P(VemsProbeTest, AllThreeKindsArrive) {
  testsupport::TempDir dir("vemsprobe");
  const std::string listenDir = dir / "listen", sendDir = dir / "send", inbox = dir / "inbox";
  for (const std::string& d : {listenDir, sendDir, inbox}) ::mkdir(d.c_str(), 0755);
  // The same user name goes into USER and QUZ_CONFIG and is expected back in the ctrl text, so one
  // lookup feeds all three.
  struct passwd* pw = ::getpwuid(::geteuid());
  const std::string user = pw ? pw->pw_name : "nobody";
  ::setenv("USER", user.c_str(), 1);
  ::setenv("HOST", "wshost", 1);
  ::setenv("QUZ_CONFIG", (user + "@anyhost:" + listenDir).c_str(), 1);
  ::setenv("PATH", (std::string(RSH_STANDIN_BIN) + ":" + std::getenv("PATH")).c_str(), 1);
  ::setenv("VERBOSE", "1", 1);
  const std::string events = dir / "events";
  testsupport::ChildProcess::Options options;
  options.outputPath = dir / "listener.out";
  testsupport::ChildProcess listener({VEMSPROBE, "listen", "probeL", listenDir, events, inbox},
                                     options);
  const std::string frame = dir / "frame.fits";
  testsupport::writeFile(frame, "SIMPLE");
  std::vector<std::string> sendArgs = {VEMSPROBE, "send",        "probeS", sendDir,
                                       "probeL",  "hello there", frame};
  // A null host leaves the argument off, so SameHost sends seven strings and RemoteCopy adds
  // "farhost" as the eighth.
  if (GetParam().host) sendArgs.push_back(GetParam().host);
  std::string out;
  ASSERT_EQ(0, testsupport::runProgram(sendArgs, "", &out)) << out;
  // The sender's exit does not show that the listener has handled anything, hence the wait. The
  // plain line and the inbox file are then checked once without waiting, which relies on the bulk
  // event being written last.
  ASSERT_TRUE(testsupport::waitFor([&] {
    return contents(events).find("bulk probeS PROBE 5 frame.fits") != std::string::npos;
  })) << contents(events)
      << contents(dir / "listener.out");
  EXPECT_NE(std::string::npos, contents(events).find("plain probeS rcp hello there\n"));
  EXPECT_EQ("SIMPLE", contents(inbox + "/frame.fits"));
  // The ctrl text is looked for in the listener's own output, not in the events file, so it needs
  // a separate wait.
  EXPECT_TRUE(testsupport::waitFor([&] {
    return contents(dir / "listener.out")
               .find("probeL: received ctrl message: 'probeS\t" + user + "@wshost:" + sendDir) !=
           std::string::npos;
  })) << contents(dir / "listener.out");
  EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::entryNames(listenDir).empty(); }))
      << "every message consumed";
  listener.stop();
}

INSTANTIATE_TEST_SUITE_P(Routes, VemsProbeTest,
                         ::testing::Values(Route{"SameHost", nullptr},
                                           Route{"RemoteCopy", "farhost"}),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique.
                           return info.param.what;
                         });

}  // namespace
