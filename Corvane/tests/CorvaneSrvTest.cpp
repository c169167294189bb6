// CorvaneSrv as the daemon it is, against the stand-in server: the command lines and
// their exact standard output, then a package's whole life with real FITS frames on
// a mounted disk and a reduced file on the FTP fixture, and a termination signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <iomanip>
#include <sstream>

#include "ChildProcess.h"
#include "Files.h"
#include "FtpServer.h"
#include "FtpTestSupport.h"
#include "PackerTestSupport.h"
#include "RawDataProductDAO.h"
#include "ServiceConnectionSyb.h"
#include "StorageDbTest.h"
#include "WaitFor.h"

namespace {

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A missing file reads as empty, so polling can start before the daemon has written anything. The
// result cannot tell a missing file from an empty one.
std::string contentOf(const std::string& path) { return exists(path) ? readFile(path) : ""; }

// A FITS file of one header block.
std::string fitsFrame(const std::string& origin) {
  // Each card is padded with blanks to 80 characters. The ORIGFILE card spends 12 of them on its
  // keyword and quotes, so origin may hold at most 68; a longer one would make the unsigned
  // subtraction wrap.
  std::string header;
  for (const std::string& card : {std::string("SIMPLE  =                    T"),
                                  std::string("BITPIX  =                    8"),
                                  std::string("NAXIS   =                    0"),
                                  "ORIGFILE= '" + origin + "'", std::string("END")})
    header += card + std::string(80 - card.size(), ' ');
  // Five cards make 400 characters, so 2480 blanks fill the block to 2880, the file size the tests
  // expect in the database.
  return header + std::string(2880 - header.size(), ' ');
}

// Runs the packer as a separate process and judges it by its output files and the database rows.
// packer() starts a run and remembers its output file, and await() polls that file, so a test can
// call await() again to follow the same daemon further.
class CorvaneSrvTest : public corvanetest::CorvaneDbSuite {
 protected:
  void SetUp() override {
    CorvaneDbSuite::SetUp();
    clearPackerTables();
  }
  // A daemon that a failed test left waiting holds an action row with its pid.
  void TearDown() override {
    // The rows have to be read before the base class tears down. The command line is checked
    // because a process id in the table may by now belong to some other program; for a process
    // that has ended it normally reads as empty and nothing is killed.
    for (const std::string& pid : db().query("select process_id from brel..media_actions")) {
      const std::string cmdline = "/proc/" + pid + "/cmdline";
      if (contentOf(cmdline).find("CorvaneSrv") != std::string::npos)
        ::kill(std::stoi(pid), SIGKILL);
    }
    CorvaneDbSuite::TearDown();
  }

  // One snapshot of a run's output. Program text and log lines arrive mixed on standard output and
  // are separated by split(), so exact comparisons of the text are not upset by logging.
  struct Run {
    std::string out;  // the program's own text on standard output
    std::string log;  // the log lines among it
    std::string err;
  };
  static Run split(const std::string& out, const std::string& err) {
    corvanetest::SplitOutput parts = corvanetest::splitLogLines(out);
    return Run{std::move(parts.text), std::move(parts.log), err};
  }
  // Starts the packer; the starting process returns at once, the daemon goes on
  // writing into the same files. Returns when `until` holds for the output.
  Run packer(const std::vector<std::string>& words, const std::function<bool(const Run&)>& until,
             std::map<std::string, std::string> environment = {}) {
    // Each run gets its own files, out1, out2 and so on, so a daemon left over from an earlier run
    // cannot write into the output of a later one.
    const std::string out = work_.file("out" + std::to_string(++runs_));
    testsupport::ChildProcess::Options options;
    options.outputPath = out;
    options.errorPath = out + ".err";
    options.environment = std::move(environment);
    std::vector<std::string> argv{CORVANE_SRV};
    argv.insert(argv.end(), words.begin(), words.end());
    testsupport::ChildProcess child(argv, options);
    // This is the exit status of the starting process only. It is 0 even for runs that go on to
    // print "Configuration failed", so the outcome has to be read from the output.
    EXPECT_EQ(0, child.wait());
    lastOut_ = out;
    return await(until);
  }
  // Waits for the output of the last run to satisfy `until`.
  Run await(const std::function<bool(const Run&)>& until) {
    Run run;
    // Both files are read again from the start on each attempt. If 20 seconds pass, the failure is
    // reported with the last snapshot, which is still returned, and the test goes on.
    const bool done = waitFor(
        [&] {
          run = split(contentOf(lastOut_), contentOf(lastOut_ + ".err"));
          return until(run);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(done) << "stdout:\n"
                      << run.out << "\nlog:\n"
                      << run.log << "\nstderr:\n"
                      << run.err;
    return run;
  }
  // Waits until the program's text ends with `last`, not merely contains it. Anything printed
  // after that moment is not in the returned snapshot.
  Run packerUntilOut(const std::vector<std::string>& words, const std::string& last,
                     std::map<std::string, std::string> environment = {}) {
    return packer(
        words,
        [&](const Run& r) {
          // The length is tested first because the subtraction on the next line would wrap while
          // the output is still shorter than `last`.
          return r.out.size() >= last.size() &&
                 r.out.compare(r.out.size() - last.size(), last.size(), last) == 0;
        },
        std::move(environment));
  }

  testsupport::TempDir work_{"corvanesrv"};
  int runs_ = 0;
  // Set by packer() and read by await(), so await() is only meaningful after a packer() call.
  std::string lastOut_;
};

TEST_F(CorvaneSrvTest, CommandLinesAndWhatTheyPrint) {
  db().query(
      "insert into brel..media (media_request_id, media_request_name, host) values (3, 'P', 'h')");
  // The row has no file behind it under /stage, so the listing below shows it with 0 in the
  // Available column, and by its base name without ADDITIONAL/.
  db().query(
      "insert into brel..media_files (file_id, filename, media_request_id, status) values "
      "('n.txt', 'ADDITIONAL/n.txt', 3, 'S')");
  const std::string stars(80, '*');
  // The columns are 59, 8 and 13 wide, together the 80 of the star lines. std::left stays in force
  // for the stream, while setw has to be repeated for each field.
  std::ostringstream listing;
  listing << std::left << "Configuration succeeded\n\n"
          << stars << "\n"
          << std::setw(59) << "File" << std::setw(8) << "Status" << std::setw(13) << "Available"
          << "\n"
          << stars << "\n"
          << std::setw(59) << "n.txt" << std::setw(8) << "S" << std::setw(13) << "0"
          << "\nList content from package P completed\n";
  EXPECT_EQ(listing.str(), packerUntilOut({"-p", "P", "-d", "/stage", "-c"}, "completed\n").out);

  // When the operation is recognised and only an argument is missing, the message names that
  // argument and shows the usage of that operation alone.
  Run add = packerUntilOut({"-p", "P", "-d", "/stage", "-a"}, "Configuration failed\n");
  EXPECT_EQ(0u, add.out.find("<file name(s)> is missing \n* To add files to an existing package \n"
                             "Usage : CorvaneSrv -a -d <dir> -p <identifier> [-b <alias>] "
                             "[-l <logfile>] [-v <0,1 or 2>] <file name(s)> \n"))
      << add.out;
  EXPECT_NE(std::string::npos, add.out.find("scanned recursively\n\nConfiguration failed\n"));

  // Everything but the run ids is given, so the usage shown is the one for creating a package; it
  // names DVD, a media type, just before the --pid option.
  Run create = packerUntilOut({"-p", "P", "-m", "DVD", "-s", "2010-03-05", "-d", "/stage"},
                              "Configuration failed\n");
  EXPECT_EQ(0u, create.out.find("<run id(s)> is missing \n* To create a package \nUsage : "))
      << create.out;
  EXPECT_NE(std::string::npos, create.out.find("DVD \n--pid or -p"));

  // The -m option belongs to creating a package and -a to adding files, so no single operation
  // fits. Both options are rejected and the usage of the operations is printed up to the
  // miscellaneous part.
  Run mixed = packerUntilOut({"-p", "P", "-m", "T", "-a", "f1"}, "Configuration failed\n");
  EXPECT_EQ(0u, mixed.out.find("a is not a valid option\nm is not a valid option\n\n"
                               "* To create a package \n"))
      << mixed.out;
  EXPECT_NE(std::string::npos, mixed.out.find("\n\n\n* To list the content of a  package \n"));
  EXPECT_NE(std::string::npos, mixed.out.find("\n* Miscellaneous \n--help or -h\n\tPrint usage "
                                              "information and configuration file options.\n"
                                              "--version\n\tversion number\n"
                                              "Configuration failed\n"));

  // With both options given, the version wins and no help text appears.
  EXPECT_EQ("Version : tolmar-1_2_9\nConfiguration succeeded\n",
            packerUntilOut({"--version", "--help"}, "succeeded\n").out);
  // Requested help puts a blank before each "*", which the usage printed after an error does not,
  // so the two texts cannot share one expected string.
  Run help = packerUntilOut({"-h"}, "succeeded\n");
  EXPECT_EQ(0u, help.out.find("\n * To create a package \nUsage : CorvaneSrv ")) << help.out;
  EXPECT_NE(std::string::npos, help.out.find(" * Miscellaneous \n"));

  // The name becomes part of the package directory's name, as in "<id>.np7" further down, so a "/"
  // in it would point to another directory. The usage that follows is that of the listing
  // operation alone.
  Run refused = packerUntilOut({"-p", "a/b", "-d", "/stage", "-c"}, "Configuration failed\n");
  EXPECT_EQ(0u, refused.out.find("Package name \"a/b\" is not valid: it holds \"/\""))
      << refused.out;
  EXPECT_NE(std::string::npos,
            refused.out.find(")\n* To list the content of a package \nUsage : CorvaneSrv -c "));

  const std::string noLog = work_.file("missing/dir/packer.log");
  // The closing message goes to standard error, so the run waits with its own condition instead of
  // packerUntilOut(). Standard output then holds the single "Could not open" line, without any
  // "Configuration" line.
  Run unwritable = packer({"-p", "P", "-d", "/stage", "-c", "-l", noLog}, [](const Run& r) {
    return r.err.find(
               "Operation perform on package failed : Logging facility configuration "
               "failed") != std::string::npos;
  });
  EXPECT_EQ("Could not open " + noLog + "\n", unwritable.out);

  // The usage allows 0, 1 or 2. A 7 is reported and replaced by 0, and the listing still
  // completes. At level 0 ERROR and WARN lines are written but INFO lines are not.
  Run verbose = packerUntilOut({"-p", "P", "-d", "/stage", "-c", "-v", "7"}, "completed\n");
  // Without -l the log goes to standard output, as the help says.
  EXPECT_EQ("", verbose.err);
  EXPECT_NE(std::string::npos, verbose.log.find("ERROR [ "));
  EXPECT_NE(std::string::npos, verbose.log.find("Verbose level non correct"));
  EXPECT_NE(std::string::npos, verbose.log.find("WARN  [ "));
  EXPECT_NE(std::string::npos, verbose.log.find("Reset verbose level to 0"));
  EXPECT_EQ(std::string::npos, verbose.log.find("INFO"));
}

TEST_F(CorvaneSrvTest, HelpNeedsTheDatabase) {
  testsupport::TempDir home("corvanesrv-home");
  // The login entry names a server that does not exist. Pointing HOME at this directory makes the
  // packer use this entry instead of the one of the test database.
  writeFile(home.file(".dbrc"),
            "NOSUCHSRV brel user " + testsupport::DbrcHome::encipher("pw") + " BRELREP\n", 0600);
  // The failure shows up as a log line on standard output, so the condition looks at r.log. No
  // usage text at all is printed in this case.
  Run run =
      packer({"--help"},
             [](const Run& r) {
               return r.log.find("Operation perform on package failed : No media type available") !=
                      std::string::npos;
             },
             {{"HOME", home.path()}});
  EXPECT_EQ("", run.out);
}

// Adds a mounted disk holding one science and one calibration frame of the same night, and an FTP
// server holding a reduced file made from the science frame.
class CorvaneSrvFtpTest : public CorvaneSrvTest {
 protected:
  void SetUp() override {
    // Checked before anything else: the skip leaves SetUp at once, so no tables are emptied and no
    // server is started.
    std::string why;
    if (!testsupport::FtpServer::available(why)) GTEST_SKIP() << why;
    CorvaneSrvTest::SetUp();
    ftp_ = std::make_unique<testsupport::FtpServer>();
    testsupport::FtpServer::writeNetrc(home_.path());
    ::mkdir(disk_.c_str(), 0755);
    ::mkdir((disk_ + "/2010-03-05").c_str(), 0755);
    ::mkdir(stage_.c_str(), 0755);
    // The disk carries this host's name, so its frames are copied locally from the mount point and
    // not fetched by FTP.
    db().query("insert into brel..mds (diskname, mount_point, mounted) values ('" +
               corvanetest::nodeName() + "', '" + disk_ + "', 'Y')");
    // The day number 55260 is 2010-03-05, and the fractions .958333333 and .833333333 are 23:00
    // and 20:00, matching the times in the two ids. The calibration frame has the program "CAL",
    // not the one the tests request.
    frame(SCIENCE, "075.B-0123(A)", 55260.958333333, "SCIENCE");
    frame(CALIB, "CAL", 55260.833333333, "CALIB");
    const std::string night = ftp_->root(testsupport::FtpServer::OTHER_HOST) + "/red/2010-03-05";
    ::mkdir((ftp_->root(testsupport::FtpServer::OTHER_HOST) + "/red").c_str(), 0755);
    ::mkdir(night.c_str(), 0755);
    writeFile(night + "/r." + SCIENCE + "_0001.fits", fitsFrame("reduced"));
  }
  // Creates a frame in the three places that have to agree: the file on the disk, its description
  // in data_products and its location in mdfiles. The fname there is relative to the mount point,
  // and 2880 is the length fitsFrame() produces.
  void frame(const std::string& id, const std::string& prog, double mjd, const std::string& cat) {
    writeFile(disk_ + "/2010-03-05/" + id + ".fits", fitsFrame(id));
    db().query("insert into observations..data_products values ('" + id + "', '" + prog +
               "', 'XA', " + RawDataProductDAO<ServiceConnectionSyb>::mjdText(mjd) + ", 1, '" +
               cat + "')");
    db().query(
        "insert into brel..mdfiles (fname, file_id, diskname, fsize, uncomp_fsize, status) "
        "values ('2010-03-05/" +
        id + ".fits', '" + id + "', '" + corvanetest::nodeName() + "', 2880, 2880, 'C')");
  }
  std::vector<std::string> rows(const std::string& sql) { return db().query(sql); }

  static constexpr const char* SCIENCE = "XA.2010-03-05T23:00:00.000";
  static constexpr const char* CALIB = "XA.2010-03-05T20:00:00.000";
  std::unique_ptr<testsupport::FtpServer> ftp_;
  const std::string disk_ = work_.file("disk");
  const std::string stage_ = work_.file("stage");
};

TEST_F(CorvaneSrvFtpTest, PackageLife) {
  // A window that has ended: one cycle, then the request is closed.
  Run create = packerUntilOut({"-p", "np7", "-m", "DVD", "-d", stage_, "-s", "2010-03-05", "-x",
                               "127.0.0.2:/red", "-v", "1", "075.B-0123(A)"},
                              "fetch data on package np7 completed\n");
  EXPECT_EQ("Configuration succeeded\nfetch data on package np7 completed\n", create.out)
      << create.log << create.err;
  // The request id is given out during the run and is part of the directory name, so it has to be
  // looked up before any path can be checked.
  const std::vector<std::string> ids =
      rows("select media_request_id from brel..media where media_request_name = 'np7'");
  ASSERT_EQ(1u, ids.size());
  const std::string pkg = stage_ + "/" + ids[0] + ".np7";
  // The parentheses of "075.B-0123(A)" are dropped in the directory name. The calibration frame is
  // filed under this program too, although its own is "CAL".
  const std::string night = "075.B-0123A/2010-03-05/";
  EXPECT_EQ(fitsFrame(SCIENCE), contentOf(pkg + "/" + night + "SCIENCE/" + SCIENCE + ".fits"));
  EXPECT_EQ(fitsFrame(CALIB), contentOf(pkg + "/" + night + "CALIB/" + CALIB + ".fits"));
  EXPECT_EQ(fitsFrame("reduced"),
            contentOf(pkg + "/" + night + "PROD/r." + SCIENCE + "_0001.fits"));
  // Each row comes back as one string, so the query joins its columns with tabs. Sorting by
  // filename puts CALIB before PROD before SCIENCE.
  EXPECT_EQ((std::vector<std::string>{
                night + "CALIB/" + CALIB + ".fits\tR\t2880",
                night + "PROD/r." + SCIENCE + "_0001.fits\tR\t2880",
                night + "SCIENCE/" + SCIENCE + ".fits\tR\t2880",
            }),
            rows("select filename + char(9) + status + char(9) + convert(varchar, filesize) from "
                 "brel..media_files order by filename"));
  // The action row exists only while the packer works on the request, so a closed request leaves
  // none.
  EXPECT_EQ("0", rows("select count(*) from brel..media_actions")[0]);
  EXPECT_EQ("np7%.3d", rows("select unit_name_format from brel..media")[0]);

  // Suspend and restore by the frame's name alone, then list.
  const std::string status =
      "select status from brel..media_files where file_id = '" + std::string(SCIENCE) + "'";
  // "/x/" is no directory of the package; the frame is found by its base name whatever path
  // precedes it.
  packerUntilOut({"-p", "np7", "-d", stage_, "-u", std::string("/x/") + SCIENCE + ".fits"},
                 "Suspend Files from package np7 completed\n");
  EXPECT_EQ("S", rows(status)[0]);
  Run list = packerUntilOut({"-p", "np7", "-d", stage_, "-c"}, "completed\n");
  std::ostringstream line;
  // Suspending changes only the status: the file still lies in the package, so it is listed as "S"
  // and yet available.
  line << std::left << std::setw(59) << std::string(SCIENCE) + ".fits" << std::setw(8) << "S"
       << std::setw(13) << "1"
       << "\n";
  EXPECT_NE(std::string::npos, list.out.find(line.str())) << list.out;
  packerUntilOut({"-p", "np7", "-d", stage_, "-r", std::string(SCIENCE) + ".fits"},
                 "Restore Files from package np7 completed\n");
  EXPECT_EQ("R", rows(status)[0]);

  // Additional files: a local one and a remote one whose path holds a colon.
  writeFile(work_.file("notes.txt"), "notes");
  const std::string data = ftp_->root(testsupport::FtpServer::OTHER_HOST) + "/data";
  ::mkdir(data.c_str(), 0755);
  writeFile(data + "/a:b", "colon");
  packerUntilOut({"-p", "np7", "-d", stage_, "-a", work_.file("notes.txt"), "127.0.0.2:/data/a:b"},
                 "Add Files to package np7 completed\n");
  EXPECT_EQ("notes", contentOf(pkg + "/ADDITIONAL/notes.txt"));
  EXPECT_EQ("colon", contentOf(pkg + "/ADDITIONAL/a:b"));
  EXPECT_EQ((std::vector<std::string>{"ADDITIONAL/a:b", "ADDITIONAL/notes.txt"}),
            rows("select filename from brel..media_files where filename like 'ADDITIONAL/%' "
                 "order by filename"));
  packerUntilOut({"-p", "np7", "-d", stage_, "-u", "ADDITIONAL/notes.txt"}, "completed\n");
  EXPECT_EQ("S", rows("select status from brel..media_files where file_id = 'notes.txt'")[0]);
}

TEST_F(CorvaneSrvFtpTest, StartAfterEndStillCreatesAndClosesTheRequest) {
  Run run = packerUntilOut(
      {"-p", "np8", "-m", "DVD", "-d", stage_, "-s", "2010-03-07", "-e", "2010-03-05", "P1"},
      "fetch data on package np8 completed\n");
  // The reversed window is only logged. The run still prints its completion message, leaves a
  // request row and removes its action row.
  EXPECT_NE(std::string::npos, run.log.find("Start time beyond end time"));
  EXPECT_EQ("1", rows("select count(*) from brel..media where media_request_name = 'np8'")[0]);
  EXPECT_EQ("0", rows("select count(*) from brel..media_actions")[0]);
}

TEST_F(CorvaneSrvFtpTest, TerminationDuringTheWaitStoresAndCloses) {
  // The clock stands inside the window, so the loop waits ten minutes for the next cycle.
  const std::map<std::string, std::string> clock{{"TIMESTAMP_NOW", "2010-03-05T21:00:00"}};
  Run run = packer(
      {"-p", "np9", "-m", "DVD", "-d", stage_, "-s", "2010-03-05", "-w", "10", "-v", "1",
       "075.B-0123(A)"},
      [](const Run& r) {
        return r.log.find("package np9 storage successful") != std::string::npos;
      },
      clock);
  // The process started by packer() has already ended, so the daemon's id is taken from its action
  // row. Having waited for the first stored cycle ensures that the row exists and that the signal
  // arrives after that cycle.
  const std::vector<std::string> pid = rows("select process_id from brel..media_actions");
  ASSERT_EQ(1u, pid.size());
  const pid_t daemonPid = std::stoi(pid[0]);
  ASSERT_EQ(0, ::kill(daemonPid, SIGTERM));
  // Continues with the output file of the same run, since no other packer() call has been made.
  run = await([](const Run& r) {
    return r.out.find("End of operation successfully performed\n") != std::string::npos;
  });
  // Compared as a whole, which also shows that the usual "fetch data ... completed" line is not
  // printed after a termination.
  EXPECT_EQ(
      "Configuration succeeded\nEnd of Program requested\nData storage being performed, please "
      "wait\nEnd of operation successfully performed\n",
      run.out);
  // Signal 0 delivers nothing and only tests whether the process exists. The tables are checked
  // after it has gone, so its closing work is over by then.
  EXPECT_TRUE(waitFor([&] { return ::kill(daemonPid, 0) != 0; }));
  EXPECT_EQ("0", rows("select count(*) from brel..media_actions")[0]);
  // The science and the calibration frame; without -x no reduced file is looked for.
  EXPECT_EQ("2", rows("select count(*) from brel..media_files")[0]);
}

}  // namespace

namespace {

// A fault signal takes another path than SIGTERM: the output announces no storage and reports only
// a failure. Just this text is checked. Should the daemon still be running, TearDown finds it
// through its action row.
TEST_F(CorvaneSrvFtpTest, FaultSignalOnlyReports) {
  const std::map<std::string, std::string> clock{{"TIMESTAMP_NOW", "2010-03-05T21:00:00"}};
  packer(
      {"-p", "np10", "-m", "DVD", "-d", stage_, "-s", "2010-03-05", "-v", "1", "P1"},
      [](const Run& r) { return r.log.find("storage successful") != std::string::npos; }, clock);
  const std::vector<std::string> pid = rows("select process_id from brel..media_actions");
  ASSERT_EQ(1u, pid.size());
  ASSERT_EQ(0, ::kill(std::stoi(pid[0]), SIGSEGV));
  EXPECT_EQ("Configuration succeeded\nEnd of operation failed\n",
            await([](const Run& r) { return r.out.find("failed\n") != std::string::npos; }).out);
}

}  // namespace
