// The renaming subscriber on the road: quz and quzSubscribe as child processes, files
// sent with sendQUZ; its command-line checks as a table.
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ArcTestHome.h"
#include "DbServer.h"
#include "QuzRoad.h"
#include "QuzTestFrame.h"
#include "TimeStamp.h"

namespace {

using roadtest::contains;
using roadtest::linkExists;

// The fraction .25 is 06:00, well away from midnight and noon, so small offsets stay within one
// night.
constexpr double MJD = 61027.25;

// Adds frames to send and views of the subscriber's side. All waiting is done by polling
// directories and logs, since the programs run on their own.
class QuzSubscribeTest : public roadtest::QuzRoad {
 protected:
  std::string night() const { return TimeStamp(MJD).getNight(); }
  // Returns when sendQUZ has ended, which says nothing yet about the subscriber; a test waits for
  // the stored file separately.
  std::string sendFrame(const std::string& name, double mjd, const std::string& category = "") {
    quztest::Frame f;
    f.mjd = mjd;
    f.category = category;
    const std::string path = dir_ / ("inst/" + name);
    EXPECT_EQ(0, quztest::writeFrame(path, f));
    EXPECT_EQ(0, send(path)) << testsupport::readFile(dir_ / "send.out");
    return path;
  }
  std::vector<std::string> stored() const {
    // The night directory appears only with the first file. Until then listing it fails, and the
    // empty answer lets waitForStored go on polling.
    try {
      return testsupport::entryNames(dir_ / ("sub/" + night()));
    } catch (...) {
      return {};
    }
  }
  bool waitForStored(size_t n) {
    // Accepts more than n files, so a test that needs an exact number compares stored()
    // afterwards.
    return testsupport::waitFor([&] { return stored().size() >= n; }, std::chrono::seconds(20));
  }
  std::string subscriberLog() const { return logs("QuzSubscribe"); }
  // The prefix carries literal quotes to exercise their removal in readRenameSchema. The separate
  // backlog directory is needed because -run and -rename refuse a shared root.
  std::vector<std::string> renamingArgs(const std::string& run) {
    return {"-quzdata", dir_ / "sub", "-backlogdir",   dir_ / "backlog", "-baddir", dir_ / "subbad",
            "-rename",  "1",          "-renamestring", "\"PFX\"",        "-run",    run,
            "-verbose", "2"};
  }
};

// Each case must end with a non-zero status and print both its own message and the usage text.
TEST_F(QuzSubscribeTest, CommandLineChecks) {
  struct Case {
    std::vector<std::string> args;
    bool unsetLog;
    std::string text;
  };
  const std::string b = dir_ / "backlog";
  // A case has to pass the checks that main makes before the one it aims at. The missing
  // -renamestring is reached only with -backlogdir given, for example, since the shared root would
  // be refused first.
  const std::vector<Case> cases = {
      {{"-filetype", "PAF", "-where", "A=1"}, false, "-where option is applied only to FITS files"},
      {{"-run", "true"},
       false,
       "-backlogdir must be different from -quzdata when using the -run option for FITS files"},
      {{"-rename", "1"},
       false,
       "-backlogdir must be different from -quzdata when using the -rename option for FITS files"},
      {{"-rename", "1", "-backlogdir", b},
       false,
       "-renamestring option must be used when using -rename [1|2]"},
      {{"-rename", "2", "-backlogdir", b, "-filetype", "LOG", "-renamestring", "X"},
       false,
       "-rename option cannot be used for non FITS files"},
      {{"-id", "UT1RAW"}, false, "-lookuptab option must be used when using -id RAW"},
      {{"-id", "UT1", "-lookuptab", "tab"},
       false,
       "-lookuptab option must be used when using -id RAW"},
      {{"-id", "RAW", "-lookuptab", "tab"}, true, "QUZ_LOG"},
      {{"-filetype", "XYZ"}, false, "Invalid argument XYZ for -filetype option"},
      {{"-verbose"}, false, "\nUsage: quzSubscribe [command_line_option]*\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string outName = "check" + std::to_string(++n) + ".out";
    testsupport::ChildProcess::Options o = options(outName);
    // Erasing the entry drops the fixture's value; the second step also removes one inherited from
    // the shell.
    if (c.unsetLog) {
      o.environment.erase("QUZ_LOG");
      o.unsetEnvironment.push_back("QUZ_LOG");
    }
    // -quzdata stands in front of each case, so the data root is known and the case's own options
    // decide the outcome.
    std::vector<std::string> argv = {SUBSCRIBE_PROGRAM, "-quzdata", dir_ / "sub"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testsupport::ChildProcess p(argv, o);
    EXPECT_NE(0, p.wait(20000)) << c.text;
    const std::string out = testsupport::readFile(dir_ / outName);
    EXPECT_TRUE(contains(out, c.text)) << c.text << "\n" << out;
    EXPECT_TRUE(contains(out, "\nUsage: quzSubscribe")) << out;
  }
  // The extra argument shows that -version ends the program before anything after it is looked at.
  testsupport::ChildProcess p({SUBSCRIBE_PROGRAM, "-version", "x"}, options("version.out"));
  EXPECT_EQ(0, p.wait(20000));
  EXPECT_EQ("quzSubscribe: version: 4.3.7\n", testsupport::readFile(dir_ / "version.out"));
}

// Follows two frames from sending to the backlog links, then delivers the first one again to show
// that the link stops a second run of the command.
TEST_F(QuzSubscribeTest, PrefixRenamingRunsTheCommandAndLinksEachFile) {
  startQuz();
  // "%s" is the quoted path; the date's "%Y" stays a "%".
  startSubscriber(SUBSCRIBE_PROGRAM, renamingArgs("echo %s $(date +%Y) >> " + (dir_ / "ran.txt")));
  ASSERT_TRUE(testsupport::waitFor([&] { return quzLogHas("QuzSubscribe-wshost"); },
                                   std::chrono::seconds(20)))
      << diagnostics();
  sendFrame("one.fits", MJD);
  // 0.001 day is 86.4 seconds: a different observation time in the same night, so both files land
  // in one directory.
  sendFrame("two.fits", MJD + 0.001);
  ASSERT_TRUE(waitForStored(2)) << diagnostics();
  const std::string dir = dir_ / ("sub/" + night());
  EXPECT_TRUE(linkExists(dir + "/PFX_0001.fits")) << diagnostics();
  EXPECT_TRUE(linkExists(dir + "/PFX_0002.fits"));
  // received makes a link only after the command has succeeded, so once both links exist ran.txt
  // holds both lines and can be read.
  ASSERT_TRUE(testsupport::waitFor([&] {
    return testsupport::entryNames(dir_ / ("backlog/" + night())).size() == 2;
  })) << diagnostics();
  const std::string ran = testsupport::readFile(dir_ / "ran.txt");
  // The year right after the path proves that "%Y" reached date unchanged while "%s" was replaced.
  EXPECT_TRUE(contains(ran, dir + "/PFX_0001.fits " + TimeStamp().asString("%Y"))) << ran;
  EXPECT_TRUE(contains(ran, dir + "/PFX_0002.fits")) << ran;
  // Each backlog link is named after the archive name and leads to the renamed copy.
  const std::vector<std::string> links = testsupport::entryNames(dir_ / ("backlog/" + night()));
  for (const std::string& l : links) {
    EXPECT_EQ(0u, l.find("KVT.")) << l;
    // readlink adds no closing null. The zeroed buffer and the limit of 1023 leave one in place.
    char target[1024] = {};
    ASSERT_GT(::readlink((dir_ / ("backlog/" + night() + "/" + l)).c_str(), target, 1023), 0);
    EXPECT_TRUE(contains(target, "/PFX_000")) << target;
  }
  EXPECT_TRUE(contains(subscriberLog(), "renamed to " + dir + "/PFX_0001.fits")) << diagnostics();

  // The server's message of the first file once more: dropped, the command not run.
  const std::string archived = links.front();
  // The name carries the night and the archive name, from which fileAlreadyReceived builds the
  // path of the existing link.
  const std::string again =
      dir_ / ("subpoll/." + night() + ",99,1," + archived + ",QUZ-wshost,QuzSubscribe-wshost.bulk");
  // A hard link puts the complete file into the polling directory in one step, so the subscriber
  // cannot pick up a half-written copy.
  ASSERT_EQ(0, ::link((dir_ / ("data/" + night() + "/" + archived)).c_str(), again.c_str()))
      << diagnostics();
  // The message disappears when the subscriber has dealt with it; only then do the checks that
  // nothing changed mean anything.
  ASSERT_TRUE(testsupport::waitFor([&] { return !linkExists(again); })) << diagnostics();
  EXPECT_TRUE(contains(subscriberLog(), "not processed because already received"));
  EXPECT_EQ(ran, testsupport::readFile(dir_ / "ran.txt"));
  EXPECT_EQ(2u, stored().size());
}

// The command fails for as long as the flag file exists, so the same file is refused in the first
// run and accepted in the second.
TEST_F(QuzSubscribeTest, AFailingCommandLeavesNoLinkAndTheFileIsAskedForAgain) {
  startQuz();
  const std::string flag = dir_ / "fail";
  testsupport::writeFile(flag, "");
  // With the flag present, test ends non-zero and echo is skipped, so ran.txt gets no line from
  // the failed attempt.
  std::vector<std::string> args =
      renamingArgs("test ! -e " + flag + " && echo %s >> " + (dir_ / "ran.txt"));
  // Starts the window a day before the frame, so that the restarted subscriber's backlog includes
  // it.
  args.insert(args.end(), {"-backsince", TimeStamp(MJD - 1).getNight()});
  startSubscriber(SUBSCRIBE_PROGRAM, args);
  ASSERT_TRUE(testsupport::waitFor([&] { return quzLogHas("QuzSubscribe-wshost"); },
                                   std::chrono::seconds(20)))
      << diagnostics();
  sendFrame("one.fits", MJD);
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return contains(subscriberLog(), "the post-command on "); }, std::chrono::seconds(20)))
      << diagnostics();
  EXPECT_TRUE(contains(subscriberLog(), "failed. No backlog set"));
  // The night directory may be missing altogether, so its existence is tested before it is listed.
  EXPECT_FALSE(linkExists(dir_ / ("backlog/" + night())) &&
               !testsupport::entryNames(dir_ / ("backlog/" + night())).empty());
  // A restart with backlog: the HAVE list names the file, which is fetched again.
  subscriber_->stop();
  ::unlink(flag.c_str());
  startSubscriber(SUBSCRIBE_PROGRAM, args);
  // One entry is enough as proof: the link exists only if the file was delivered again and the
  // command then succeeded.
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        return linkExists(dir_ / ("backlog/" + night())) &&
               testsupport::entryNames(dir_ / ("backlog/" + night())).size() == 1;
      },
      std::chrono::seconds(30)))
      << diagnostics();
  // The last digit is left open, so the check does not depend on which number the second delivery
  // received.
  EXPECT_TRUE(contains(testsupport::readFile(dir_ / "ran.txt"), "/PFX_000"));
}

// The keyword scheme takes the name from the chip identity, which is "ccd1" by default in the test
// frame. The id RAW makes -lookuptab obligatory and puts "-RAW" into the task name, without which
// no line would be written.
TEST_F(QuzSubscribeTest, ReducedFramesByKeywordAndTheRawLookupTable) {
  startQuz();
  startSubscriber(SUBSCRIBE_PROGRAM,
                  {"-quzdata", dir_ / "sub", "-backlogdir", dir_ / "backlog", "-baddir",
                   dir_ / "subbad", "-rename", "2", "-renamestring", "HIERARCH ZEB DET CHIP1 ID",
                   "-id", "RAW", "-lookuptab", "lookup.txt", "-verbose", "2"});
  ASSERT_TRUE(testsupport::waitFor([&] { return quzLogHas("QuzSubscribe-wshost-RAW"); },
                                   std::chrono::seconds(20)))
      << diagnostics();
  // The category makes this a reduced product; the stored name is then R.ccd1.fits.
  sendFrame("red.fits", MJD, "SCIENCE");
  ASSERT_TRUE(waitForStored(1)) << diagnostics();
  EXPECT_EQ(std::vector<std::string>{"R.ccd1.fits"}, stored()) << diagnostics();
  ASSERT_TRUE(testsupport::waitFor([&] { return linkExists(dir_ / "log/lookup.txt"); }))
      << diagnostics();
  const std::string line = testsupport::readFile(dir_ / "log/lookup.txt");
  // Only the last suffix is cut, so red.fits gives "red" and R.ccd1.fits keeps its inner dot as
  // "R.ccd1".
  EXPECT_EQ(night() + "/red " + night() + "/R.ccd1\n", line);
}

// Runs the subscriber twice over the same archived frame, first with an open window and then with
// one that ends before the frame.
TEST_F(QuzSubscribeTest, ExpectedCountOnlyWithAClosedWindow) {
  startQuz();
  sendFrame("one.fits", MJD);
  // The frame has to be archived before the subscriber starts, so that it arrives as backlog and
  // not as a new file.
  ASSERT_TRUE(testsupport::waitFor([&] { return quzLogHas("one.fits"); })) << diagnostics();
  const std::string since = TimeStamp(MJD - 1).getNight();
  startSubscriber(SUBSCRIBE_PROGRAM, {"-quzdata", dir_ / "sub", "-backlogdir", dir_ / "backlog",
                                      "-id", "UT1", "-backsince", since, "-verbose", "2"});
  ASSERT_TRUE(waitForStored(1)) << diagnostics();
  // Without -backto the window has no end, and writeReqFileNum returns before it creates the file.
  EXPECT_FALSE(linkExists(dir_ / "subpoll/.expected-UT1.tmp"));
  subscriber_->stop();
  startSubscriber(SUBSCRIBE_PROGRAM,
                  {"-quzdata", dir_ / "sub", "-backlogdir", dir_ / "backlog", "-id", "UT1",
                   "-backsince", since, "-backto", since, "-verbose", "2"});
  ASSERT_TRUE(testsupport::waitFor([&] { return linkExists(dir_ / "subpoll/.expected-UT1.tmp"); },
                                   std::chrono::seconds(20)))
      << diagnostics();
  // The window begins and ends with the night before the frame, so no file is requested; a count
  // of zero is still written.
  EXPECT_EQ("0\n", testsupport::readFile(dir_ / "subpoll/.expected-UT1.tmp"));
}

testsupport::DbServer::Options schema() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {OBSERVATIONS_SCHEMA};
  return o;
}

// Covers both uses of the database: the scheme read at the start and the journal row written for
// each received file.
TEST_F(QuzSubscribeTest, SchemaFromTheDatabaseAndJournalRows) {
  testsupport::DbServer db(schema());
  ArcTestHome home;
  // The entry ends in DPREP, the name readRenameSchema passes to connectDB.
  home.writeDbrc("TESTSRV observations " + db.user() + " " + ArcTestHome::encipher(db.password()) +
                 " DPREP\n");
  // Must be in the table before the subscriber starts, since the scheme is read just once, ahead
  // of the main loop.
  db.query("insert into observations..rename_schema (schema_id, schema_string) values (1, 'DB')");
  // Set before either program starts, so that both children find the login file in this home
  // directory.
  env_["HOME"] = home.path();
  startQuz();
  startSubscriber(SUBSCRIBE_PROGRAM, {"-quzdata", dir_ / "sub", "-backlogdir", dir_ / "backlog",
                                      "-rename", "-1", "-logdb", "1", "-verbose", "1"});
  ASSERT_TRUE(testsupport::waitFor([&] { return quzLogHas("QuzSubscribe-wshost"); },
                                   std::chrono::seconds(20)))
      << diagnostics();
  EXPECT_TRUE(contains(subscriberLog(), "read the following renaming schema from db: 1 - DB"))
      << diagnostics();
  sendFrame("one.fits", MJD);
  ASSERT_TRUE(waitForStored(1)) << diagnostics();
  EXPECT_EQ(std::vector<std::string>{"DB_0001.fits"}, stored());
  // The row is inserted after the file has been stored, so it may still be missing when
  // waitForStored returns.
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        return !db.query(
                      "select info from observations..vems_log where task_name = "
                      "'QuzSubscribe-wshost'")
                    .empty();
      },
      std::chrono::seconds(20)))
      << diagnostics();
  // With a scheme active, received hands insertLogdb the base name of the stored file, so info
  // holds the new name and not the archive name.
  EXPECT_EQ(std::vector<std::string>{"DB_0001.fits"},
            db.query("select info from observations..vems_log where task_name = "
                     "'QuzSubscribe-wshost'"));
}

}  // namespace
