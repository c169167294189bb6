// Tesbrin run as a program against the stand-in database server and real stages;
// the preparation script runs in a real terminal under a virtual display, or in a
// plain stand-in terminal where only the script's log matters.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "MediaCounts.h"
#include "MediaToolTest.h"
#include "WaitFor.h"

namespace {

// Runs the tool as a child process and judges it by its exit status, its output, the database rows
// and the files it leaves on disk. The fixture gives a test one queued unit, PKG001 of request 42,
// with two registered files. Most tests go through tesbrin(), which waits for the tool to end;
// those that must act while it runs start the child themselves. Expected return values pass
// through code(), because an exit status keeps only the low byte: -3 becomes 253.
int code(int status) { return status & 0xff; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// xvfb-run under parallel tests: each test process starts its search for a free
// display at a number of its own, so that two do not race for the same one.
std::vector<std::string> virtualDisplay() {
  // The start number lies between 100 and 30099; process 31000, for example, begins its search at
  // 1100.
  return {"/usr/bin/xvfb-run", "-a", "-n", std::to_string(100 + getpid() % 30000)};
}

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the caller
// goes on with its next statement.
void makeDirs(const std::string& path) {
  std::string out;
  ASSERT_EQ(testsupport::runProgram({"/bin/mkdir", "-p", path}, "", &out), 0) << out;
}

class Tesbrin : public MediaToolTest {
 protected:
  // The base set-up comes first, since work_ and the database are used right after it. The two
  // files are 4 and 8 bytes long, and the tests count on these numbers.
  void SetUp() override {
    MediaToolTest::SetUp();
    makeDirs(work_.path() + "/media/MDS1");
    makeDirs(work_.path() + "/media/MDS2");
    makeDirs(work_.path() + "/bin");
    useScript(MEDIA_PREP_SCRIPT);
    sql("insert into brel..devices (device_name, media_type) values ('dvd0', 'TDVD')");
    sql("insert into brel..media_units values (42, 'PKG001', 'Q', 0, null, 3, 3)");
    file("PKG001/a.fits", "aaaa");
    file("PKG001/sub/b.fits", "bbbbbbbb");
  }
  // Writes the whole configuration anew, so a test may call it again to replace the script that
  // SetUp chose, as long as it does so before starting the tool.
  void useScript(const std::string& script) {
    testsupport::writeFile(work_.file("libWemble"),
                           "server TESTSRV\ndatabase brel\nstage arch " + work_.path() +
                               "/arch\nstage user " + work_.path() + "/user\nstage media " +
                               work_.path() + "/media\ningest /bin/true\nscript TDVD " + script +
                               " none\n");
  }
  // Stages the content and registers it with the same length, so row and disk agree until a test
  // stages the file again. The file_id is the part after the last slash: PKG001/sub/b.fits gets
  // b.fits.
  void file(const std::string& name, const std::string& content, char status = 'R') {
    stageFile(name, content);
    sql("insert into brel..media_files (file_id, filename, media_request_id, media_unit_name, "
        "compression_flag, filesize, uncomp_filesize, status) values ('" +
        name.substr(name.rfind('/') + 1) + "', '" + name + "', 42, 'PKG001', 'n', " +
        std::to_string(content.size()) + ", " + std::to_string(content.size()) + ", '" +
        std::string(1, status) + "')");
  }
  // A stand-in terminal first in the search path: it runs the command after -e and
  // ends with its status, which Debian's xterm does not pass on.
  void plainTerminal() {
    testsupport::writeFile(work_.path() + "/bin/xterm",
                           "#!/bin/sh\nwhile [ \"$1\" != -e ]; do shift; done\nshift\n\"$@\"\n",
                           0755);
  }
  ToolRun tesbrin(const std::vector<std::string>& args, bool display = true,
                  std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv;
    if (display) argv = virtualDisplay();
    argv.push_back(TESBRIN_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess::Options o;
    o.outputPath = work_.file("out.txt");
    o.environment = env;
    // Set after env is copied, so a PATH given by a test is replaced. The bin directory comes
    // first, which lets the xterm from plainTerminal win over an installed one.
    o.environment["PATH"] = work_.path() + "/bin:" + getenv("PATH");
    // Without this the tool would inherit the display of whoever runs the tests, and the cases
    // meant to have none would depend on that session.
    if (!display) o.unsetEnvironment = {"DISPLAY"};
    // A display named by the test itself must reach the tool, so the variable is then no longer
    // removed.
    if (env.count("DISPLAY")) o.unsetEnvironment.clear();
    testsupport::ChildProcess child(argv, o);
    ToolRun r;
    r.status = child.wait(60000);
    r.output = testsupport::readFile(work_.file("out.txt"));
    return r;
  }
  std::string unitStatus() {
    return row("select status from brel..media_units where media_unit_name = 'PKG001'");
  }
  // The tests take an empty string to mean that no booking is left for the unit.
  std::string booking() {
    return row("select directory from brel..media_stages where media_unit_name = 'PKG001'");
  }
  std::string toolLog() { return testsupport::readFile(work_.file("Tesbrin.42.PKG001.log")); }
  std::string linkDir() { return work_.path() + "/user/MDS1"; }
  // Returns the hard link count as stat prints it, newline included. A file linked once from the
  // stage gives "2\n", one name in the stage and one in the link directory; a missing link gives
  // no such number, so the comparison fails.
  std::string links(const std::string& name) {
    std::string out;
    testsupport::runProgram({"/usr/bin/stat", "-c", "%h", linkDir() + "/PKG001/" + name}, "", &out);
    return out;
  }
};

TEST_F(Tesbrin, AScriptOfNoneNeedsNoTerminal) {
  useScript("none");
  ToolRun r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"}, false);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Beginning preparing of media unit:  PKG001."));
  EXPECT_TRUE(contains(r.output, "Completed preparing media unit 'PKG001'."));
  EXPECT_EQ(unitStatus(), "P");
  EXPECT_EQ(booking(), "MDS1");
  EXPECT_EQ(links("sub/b.fits"), "2\n");
  // No terminal was started, and no action row is left behind.
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "0");

  // Rolled back: both directories emptied, the booking released, the unit queued.
  r = tesbrin({"-i", "42", "-n", "PKG001", "-rollback"}, false);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Rollback of unit `PKG001' in media request 42 complete."));
  EXPECT_EQ(unitStatus(), "Q");
  EXPECT_EQ(booking(), "");
  EXPECT_TRUE(testsupport::entryNames(linkDir()).empty());
  // The first roll-back put the unit back to Q, a status that a second one refuses.
  r = tesbrin({"-i", "42", "-n", "PKG001", "-rollback"}, false);
  EXPECT_EQ(r.status, code(-3)) << r.output;
  EXPECT_TRUE(contains(r.output, "Error: Tesbrin cannot process unit with status '"));
}

TEST_F(Tesbrin, PreparesTheUnitWithTheScriptInATerminal) {
  ToolRun r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"});
  ASSERT_EQ(r.status, 0) << r.output << toolLog();
  EXPECT_TRUE(contains(r.output,
                       "The prep script's log file reports that 1 media units were "
                       "prepared."));
  EXPECT_TRUE(contains(r.output, "Completed preparing media unit 'PKG001'."));
  EXPECT_EQ(unitStatus(), "P");
  EXPECT_TRUE(MediaCounts(*server_).prepared(42, "PKG001"));
  EXPECT_EQ(links("a.fits"), "2\n");
  EXPECT_EQ(links("sub/b.fits"), "2\n");
  // The archive on the media stage shows that the script really ran, beyond what its log reports.
  struct stat st;
  EXPECT_EQ(stat((work_.path() + "/media/MDS1/PKG001.tar").c_str(), &st), 0);
  EXPECT_TRUE(contains(toolLog(),
                       "Executing command: xterm -T MEDIA PREP    Media ID :  42    "
                       "Media Unit Name :  PKG001 -n MEDIA PREPARE -e " +
                           std::string(MEDIA_PREP_SCRIPT) + " PKG001  "))
      << toolLog();
}

TEST_F(Tesbrin, AFileOfAnotherSizeKeepsTheUnitQueued) {
  // Only the file on disk changes; the row still says 8 bytes, hence the 8 and 3 in the message
  // expected below.
  stageFile("PKG001/sub/b.fits", "bbb");
  ToolRun r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"});
  // Holding the unit back is no failure: the tool rolls back and still ends with 0.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Error: with the filesize, eh? 8 3 b.fits")) << r.output;
  EXPECT_TRUE(contains(r.output, "Can't prepare media yet."));
  EXPECT_TRUE(contains(r.output, "Rollback of unit `PKG001' in media request 42 complete."));
  // The roll-back resets the unit but not its file rows, so the U stored by the size check stays.
  EXPECT_EQ(row("select status from brel..media_files where filename = 'PKG001/sub/b.fits'"), "U");
  EXPECT_EQ(unitStatus(), "Q");
  EXPECT_EQ(booking(), "");
  EXPECT_TRUE(testsupport::entryNames(linkDir()).empty());
}

TEST_F(Tesbrin, ABookingIsKeptByItsDirectoryOnly) {
  useScript("none");
  // The booking is put in by hand while the unit stays queued, as if an earlier run had stopped
  // after booking.
  sql("insert into brel..media_stages values ('MDS1', 42, 'PKG001')");
  ToolRun r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS2"}, false);
  EXPECT_EQ(r.status, code(-27)) << r.output;
  EXPECT_TRUE(
      contains(r.output, "Error: Unit already started in Media Data Stage directory: MDS1."));
  r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"}, false);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Continuing preparing of media unit: PKG001."));
  // A directory another unit holds.
  sql("insert into brel..media_units values (42, 'PKG002', 'Q', 0, null, 3, 3)");
  // PKG002 has no files, yet the answer is -23 and not the -18 of an empty unit, so the booking is
  // checked before the files.
  r = tesbrin({"-i", "42", "-n", "PKG002", "-d", "MDS1"}, false);
  EXPECT_EQ(r.status, code(-23)) << r.output;
}

TEST_F(Tesbrin, ALogWithoutTheFoundLineCopiesBothLogs) {
  ToolRun r =
      tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"}, true, {{"MEDIA_PREP_OMIT", "found"}});
  EXPECT_EQ(r.status, code(-21)) << r.output;
  EXPECT_TRUE(contains(r.output, "Error: getting information from the Prep script's log file."));
  std::string log = toolLog();
  EXPECT_TRUE(contains(log, "* Following is the log file generated by:         mediaPrep.sh.   *"))
      << log;
  // The other summary lines are still in the copied log; leaving out the found line alone is
  // enough for -21.
  EXPECT_TRUE(contains(log, "mediaPrep.sh: summary: number of files prepared 2"));
  EXPECT_TRUE(contains(log, "* Following is the log file generated by:                xterm.   *"));
  EXPECT_TRUE(contains(log, "preparing unit PKG001"));
  EXPECT_EQ(unitStatus(), "Q");
}

TEST_F(Tesbrin, ATerminalEndingWithAStatusRollsBack) {
  plainTerminal();
  ToolRun r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"}, false,
                      {{"DISPLAY", ":99"}, {"MEDIA_PREP_EXIT", "3"}});
  EXPECT_EQ(r.status, code(-25)) << r.output;
  // The script ends with 3 and the message shows -253, which is 3 - 256: the same low byte, read
  // as a negative number.
  EXPECT_TRUE(contains(r.output, "Error: xterm returned nonzero status, -253.")) << r.output;
  EXPECT_TRUE(contains(r.output, "Rollback of unit `PKG001' in media request 42 complete."));
  EXPECT_EQ(unitStatus(), "Q");
  // Without a display nothing is started.
  r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"}, false);
  EXPECT_EQ(r.status, code(-8)) << r.output;
  EXPECT_TRUE(contains(r.output, "Error: DISPLAY environment variable must be set."));
}

TEST_F(Tesbrin, SummaryLines) {
  plainTerminal();
  // The first case is the complete set of lines and succeeds; the others each spoil one condition
  // and must end with -21.
  struct Case {
    const char* lines;
    int status;
  } cases[] = {
      {"prep.sh: a b c errors 0\nprep.sh: a b c images 1\nprep.sh: a b c d prepared 2\n"
       "prep.sh: a b c d found 2\n",
       0},
      // Fewer than six words set no count.
      {"prep.sh: errors 0\nprep.sh: a b c images 1\nprep.sh: a b c d prepared 2\n"
       "prep.sh: a b c d found 2\n",
       -21},
      // A line not beginning with the script's name is ignored.
      {"other: a b c errors 0\nprep.sh: a b c images 1\nprep.sh: a b c d prepared 2\n"
       "prep.sh: a b c d found 2\n",
       -21},
      {"prep.sh: a b c errors 1\nprep.sh: a b c images 1\nprep.sh: a b c d prepared 2\n"
       "prep.sh: a b c d found 2\n",
       -21},
      {"prep.sh: a b c errors 0\nprep.sh: a b c images 0\nprep.sh: a b c d prepared 2\n"
       "prep.sh: a b c d found 2\n",
       -21},
      // Prepared and found agree, but not with the unit's two files.
      {"prep.sh: a b c errors 0\nprep.sh: a b c images 1\nprep.sh: a b c d prepared 1\n"
       "prep.sh: a b c d found 1\n",
       -21},
  };
  for (const auto& c : cases) {
    testsupport::writeFile(work_.file("lines"), c.lines);
    // The script copies the prepared lines to its third argument, the script's log, and writes
    // something to its sixth for the terminal's log.
    std::string script =
        writeScript("prep.sh", "cp '" + work_.file("lines") + "' \"$3\"\necho terminal > \"$6\"\n");
    useScript(script);
    // The successful first case leaves the unit at P, which would stop the next run before it
    // reads any lines.
    sql("update brel..media_units set status = 'Q'");
    ToolRun r = tesbrin({"-i", "42", "-n", "PKG001", "-d", "MDS1"}, false, {{"DISPLAY", ":99"}});
    EXPECT_EQ(r.status, code(c.status)) << c.lines << r.output;
    // A rejected summary must also put the unit back in the queue, not just give an error status.
    EXPECT_EQ(unitStatus(), c.status == 0 ? "P" : "Q") << c.lines;
  }
}

TEST_F(Tesbrin, ASignalStopsTheTerminalAndRollsBack) {
  std::string hold = work_.file("holding");
  testsupport::ChildProcess::Options o;
  o.outputPath = work_.file("out.txt");
  // The script writes its own process number and the terminal's to this file and then holds, so
  // the file's appearance tells the test that both are running.
  o.environment = {{"MEDIA_PREP_HOLD", hold}};
  std::vector<std::string> argv = virtualDisplay();
  argv.insert(argv.end(), {TESBRIN_BIN, "-i", "42", "-n", "PKG001", "-d", "MDS1"});
  testsupport::ChildProcess child(argv, o);
  ASSERT_TRUE(testsupport::waitFor([&] { return access(hold.c_str(), F_OK) == 0; },
                                   std::chrono::milliseconds(30000)))
      << testsupport::readFile(work_.file("out.txt"));
  int scriptPid = 0, terminalPid = 0;
  std::istringstream(testsupport::readFile(hold)) >> scriptPid >> terminalPid;
  // The child started here is xvfb-run, not the tool, so the tool's process number is taken from
  // its action row.
  int tool = std::stoi(row("select process_id from brel..media_actions where action = 'P'"));
  ASSERT_EQ(kill(tool, SIGTERM), 0);
  EXPECT_EQ(child.wait(30000), 12);
  std::string out = testsupport::readFile(work_.file("out.txt"));
  EXPECT_TRUE(contains(out, "Tesbrin handling signal, quitting prep script if necessary.")) << out;
  EXPECT_TRUE(contains(out, "Rollback of unit `PKG001' in media request 42 complete."));
  // Signal 0 only probes for the process. The terminal must be gone by the time the tool has
  // ended.
  EXPECT_NE(kill(terminalPid, 0), 0);
  // The script may take a moment longer to end than its terminal, so it is polled for up to ten
  // seconds.
  EXPECT_TRUE(testsupport::waitFor([&] { return kill(scriptPid, 0) != 0; },
                                   std::chrono::milliseconds(10000)));
  EXPECT_EQ(unitStatus(), "Q");
  EXPECT_EQ(booking(), "");
  // The action row stays after a signal.
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "1");
}

// The server drops the connection while the terminal runs: the failing dbuse finds
// it and a new one, under the same name, writes the unit and deletes the action row.
TEST_F(Tesbrin, ReconnectsAfterTheServerDroppedTheConnection) {
  plainTerminal();
  // Two files pace the run: the script creates the first when it starts and waits for the second,
  // at most 300 rounds of 0.1 seconds, before it runs the real preparation.
  std::string hold = work_.file("holding"), go = work_.file("go");
  // Named as the stand-in, whose summary lines begin with its name.
  useScript(
      writeScript("mediaPrep.sh", "touch '" + hold + "'\nn=0\nwhile [ ! -e '" + go +
                                      "' ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n+1)); done\n"
                                      "exec '" MEDIA_PREP_SCRIPT "' \"$@\"\n"));
  testsupport::ChildProcess::Options o;
  o.outputPath = work_.file("out.txt");
  o.environment = {{"DISPLAY", ":99"}, {"PATH", work_.path() + "/bin:" + getenv("PATH")}};
  // In a process group of its own (setsid execs it in place), which the test kills at
  // its end: the held script would outlive a failing run.
  testsupport::ChildProcess child(
      {"/usr/bin/setsid", TESBRIN_BIN, "-i", "42", "-n", "PKG001", "-d", "MDS1"}, o);
  // Declared after child and so destroyed before it, on a failed assertion too. The group number
  // equals the child's process number because setsid makes it the group's leader.
  struct GroupKiller {
    pid_t group;
    ~GroupKiller() { killpg(group, SIGKILL); }
  } group{child.pid()};
  ASSERT_TRUE(testsupport::waitFor([&] { return access(hold.c_str(), F_OK) == 0; },
                                   std::chrono::milliseconds(30000)))
      << testsupport::readFile(work_.file("out.txt"));
  int spid = 0;
  // The last journal entry that mentions media_actions names the session to drop; without one spid
  // stays 0 and the test stops at the next check.
  for (const testsupport::JournalEntry& e : server_->journal())
    if (e.kind == "batch" && contains(e.text, "media_actions")) spid = e.spid;
  ASSERT_GT(spid, 0);
  // The session is dropped before the go file exists, so the connection is lost while the script
  // is still held.
  server_->dropSession(spid);
  testsupport::writeFile(go, "");
  EXPECT_EQ(child.wait(60000), 0) << testsupport::readFile(work_.file("out.txt")) << toolLog();
  EXPECT_EQ(unitStatus(), "P");
  EXPECT_EQ(booking(), "MDS1");
  // A count of 0 shows that the deletion went through on the new connection.
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "0");
}

// The bad directories, the missing or contradicting options and the number that does not parse
// must all give the same usage error. No display is needed, because the tool ends before it would
// start a terminal.
TEST_F(Tesbrin, CommandLines) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"-i", "42", "-n", "PKG001", "-d", ".."},
           {"-i", "42", "-n", "PKG001", "-d", "a/b"},
           {"-i", "42", "-n", "PKG001", "-d", ""},
           {"-i", "42", "-n", "PKG001"},
           {"-i", "42", "-n", "PKG001", "-d", "MDS1", "-rollback"},
           {"-i", "42", "-d", "MDS1"},
           {"-i", "4x", "-n", "PKG001", "-d", "MDS1"}}) {
    ToolRun r = tesbrin(args, false);
    EXPECT_EQ(r.status, code(-26)) << r.output;
    EXPECT_TRUE(contains(r.output, "Command line usage error.\nUsage: Tesbrin -i <media ID>"));
  }
  // The version request wins over the unknown option after it, so the result is 11 and not the
  // usage error.
  ToolRun r = tesbrin({"-V", "-bogus"}, false);
  EXPECT_EQ(r.status, 11) << r.output;
  EXPECT_TRUE(contains(r.output, "Tesbrin version 3.2"));
  EXPECT_EQ(unitStatus(), "Q");
}

}  // namespace
