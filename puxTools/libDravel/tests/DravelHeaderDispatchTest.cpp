// The dravel program running the header use case against the stand-in server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbrcHome.h"
#include "Files.h"
#include "HeaderNight.h"

namespace {

const std::string NIGHT = "2010-05-03";

struct DravelRun {
  std::string out;
  std::string err;
  int status;
};

// Runs the program once with the given arguments and collects its status and output. The output
// files have fixed names in the parent of the monitoring directory, so a second run on the same
// night would overwrite them.
DravelRun runDravel(HeaderNight& night, const std::vector<std::string>& args) {
  std::vector<std::string> argv{DRAVEL_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string mon = night.env().mon();
  testsupport::ChildProcess::Options o;
  o.outputPath = mon + "/../out";
  o.errorPath = mon + "/../err";
  // The configuration directory is that same parent, where the environment wrote dravel.cfg.
  o.environment = {{"PUX_CONFIG_DIR", mon + "/.."},
                   {"ZEL_DRAVEL_DB_SERVER", night.db().serverName()}};
  testsupport::ChildProcess child(argv, o);
  DravelRun r;
  r.status = child.wait();
  r.out = testsupport::readFile(o.outputPath);
  r.err = testsupport::readFile(o.errorPath);
  return r;
}

// The night's header files with the observations login or, without it, the first
// line for the server whatever its database.
TEST(DravelHeaderDispatch, NightWithEitherLogin) {
  for (const char* database : {"observations", "otherdb"}) {
    SCOPED_TRACE(database);
    // A new night and login file for each pass, so files left by the first pass cannot make the
    // second succeed.
    HeaderNight night;
    testsupport::DbrcHome home;
    home.writeDbrc("ZEBSRV " + std::string(database) + " " + night.db().user() + " " +
                   testsupport::DbrcHome::encipher(night.db().password()) + "\n");
    const DravelRun r = runDravel(night, {"-q", "-t", "h", "-d", NIGHT});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With a date, the files go into a subdirectory named after the night; the list file is
    // written under the monitoring directory.
    EXPECT_EQ(5u, testsupport::entryNames(night.env().hdr() + "/" + NIGHT).size()) << r.out;
    EXPECT_NE(testsupport::readFile(night.env().mon() + "/list_hdr_" + NIGHT + ".txt"), "");
    // The password must stay out of the program's output.
    EXPECT_EQ(r.out.find(night.db().password()), std::string::npos);
  }
}

TEST(DravelHeaderDispatch, DpIdWinsOverTheDate) {
  HeaderNight night;
  testsupport::DbrcHome home;
  home.writeDbrc("ZEBSRV observations " + night.db().user() + " " +
                 testsupport::DbrcHome::encipher(night.db().password()) + "\n");
  const std::string id = night.frame(0).spec().dpId;
  const DravelRun r = runDravel(night, {"-q", "-t", "h", "-p", id, "-d", NIGHT});
  EXPECT_EQ(r.status, 0) << r.err;
  // The single file lies directly in the header root, with no subdirectory for the night beside
  // it. This shows that the date was ignored and not handled as well.
  EXPECT_EQ(std::vector<std::string>{id + ".hdr"}, testsupport::entryNames(night.env().hdr()));
  // Compares the whole content, so a truncated or altered header fails even under the right name.
  EXPECT_EQ(night.headerFile(0, 1), testsupport::readFile(night.env().hdr() + "/" + id + ".hdr"));
}

// A log level outside 0..5 turns on the database layer's statement echo; text that is
// no number reads as level 0 and does not.
TEST(DravelHeaderDispatch, LogLevelOutsideTheRangeEchoesStatements) {
  // Both sides of the range are tried: 7 is above it and -1 below. Level 5 is the upper bound and
  // still counts as inside, so it must not echo.
  for (const auto& level : {std::make_pair("7", true), std::make_pair("-1", true),
                            std::make_pair("abc", false), std::make_pair("5", false)}) {
    SCOPED_TRACE(level.first);
    HeaderNight night;
    testsupport::DbrcHome home;
    home.writeDbrc("ZEBSRV observations " + night.db().user() + " " +
                   testsupport::DbrcHome::encipher(night.db().password()) + "\n");
    const std::string id = night.frame(0).spec().dpId;
    // The complete statement with this frame's id is searched for, so other debug output cannot
    // pass for the echo.
    const std::string echo =
        "DEBUG_SQL: select ext_id, dp_id, hdr_data from observations..dp_headers where dp_id = '" +
        id + "'";
    const DravelRun r = runDravel(night, {"-q", "-L", level.first, "-t", "h", "-p", id});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares presence with the expected flag, so a missing echo and an unwanted one both fail.
    EXPECT_EQ(r.out.find(echo) != std::string::npos, level.second) << r.out;
    // This has to hold with the echo on as well, when the output says most about the database
    // work.
    EXPECT_EQ(r.out.find(night.db().password()), std::string::npos);
  }
}

}  // namespace
