// Hustrel run as a program against the stand-in database server and real stages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "MediaCounts.h"
#include "MediaToolTest.h"

namespace {

// The exit status as the parent sees it.
int code(int status) { return status & 0xff; }

// ASSERT_EQ returns from the enclosing function, which therefore has to be void; a failure here
// ends the helper, not the test by itself.
void makeDirs(const std::string& path) {
  std::string out;
  ASSERT_EQ(testsupport::runProgram({"/bin/mkdir", "-p", path}, "", &out), 0) << out;
}

// lstat does not follow links, so a link counts as existing even when its target is gone.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Each test fills the tables and directories, runs the program and then checks rows, files and
// output. The request is number 42 throughout, and its stage is the directory 42.pkg42 below user.
class Hustrel : public MediaToolTest {
 protected:
  void SetUp() override {
    MediaToolTest::SetUp();
    // The parent of workDir(), needed before a booking can put MDS1 into it.
    mkdir((work_.path() + "/media").c_str(), 0755);
  }
  ToolRun hustrel(const std::vector<std::string>& args) { return run(HUSTREL_BIN, args); }
  // A unit in status with its files in the stage and rows in fileStatus.
  void unit(const std::string& name, char status, const std::vector<std::string>& files,
            int copies = 1, char fileStatus = 'R') {
    sql("insert into brel..media_units values (42, '" + name + "', '" + std::string(1, status) +
        "', " + std::to_string(copies) + ", null, 10, 10)");
    for (const auto& f : files) {
      // A name with ".." gets a row but no file, so that the helper itself writes nothing outside
      // the stage.
      if (f.find("..") == std::string::npos) stageFile(f, "data of " + f);
      sql("insert into brel..media_files (file_id, filename, media_request_id, "
          "media_unit_name, compression_flag, filesize, uncomp_filesize, status) values ('id', '" +
          f + "', 42, '" + name + "', 'n', 10, 10, '" + std::string(1, fileStatus) + "')");
    }
  }
  // Books MDS1 for the unit with something in both of its directories.
  void booking(const std::string& unit) {
    sql("insert into brel..media_stages values ('MDS1', 42, '" + unit + "')");
    // Creates MDS1 as well as a subdirectory, so that emptying it has to recurse.
    makeDirs(linkDir() + "/l");
    makeDirs(workDir());
    testsupport::writeFile(linkDir() + "/l/f", "link");
    testsupport::writeFile(workDir() + "/image.tar", "image");
  }
  std::string linkDir() { return work_.path() + "/user/MDS1"; }
  std::string workDir() { return work_.path() + "/media/MDS1"; }
  std::string fileStatus(const std::string& name) {
    return row("select status from brel..media_files where filename = '" + name + "'");
  }
  // The two columns come back separated by a tab, so "D\t1" means status D with one copy written.
  std::string unitRow(const std::string& name) {
    return row("select status, copies_written from brel..media_units where media_unit_name = '" +
               name + "'");
  }
  std::string requestStatus() {
    return row("select status from brel..media where media_request_id = 42");
  }
  int bookings() { return std::stoi(row("select count(*) from brel..media_stages")); }
};

// PKG002 keeps a/g in the stage, so directory a is not empty and has to survive, while a/b loses
// its only file and goes.
TEST_F(Hustrel, RemovesTheUnitsFilesAndKeepsDirectoriesThatStillHoldFiles) {
  unit("PKG001", 'W', {"a/b/f1", "a/f2", "top"});
  unit("PKG002", 'Q', {"a/g"});
  booking("PKG001");
  // Entries of the work directory: hidden ones stay unless they begin with '.' and
  // one of the removable characters; a link is removed, never its target.
  makeDirs(work_.file("outside"));
  testsupport::writeFile(work_.file("outside/keep"), "outside");
  ASSERT_EQ(symlink(work_.file("outside").c_str(), (workDir() + "/tolink").c_str()), 0);
  testsupport::writeFile(workDir() + "/.a", "x");
  testsupport::writeFile(workDir() + "/..kept", "x");
  // Removed in spite of its name: 'k' lies between '0' and 'z', so workEntry() selects it. Only
  // "..kept" and ".~kept" are expected to remain.
  testsupport::writeFile(workDir() + "/.kept", "x");
  testsupport::writeFile(workDir() + "/.~kept", "x");
  // The line for each removed file is printed as a verbose message, so checking for it needs -v.
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001", "-v"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Removed file `a/b/f1' from retrieval staging area."), std::string::npos);
  EXPECT_NE(r.output.find("Hustrel of unit PKG001 in media request 42 successful."),
            std::string::npos);
  EXPECT_FALSE(exists(stage() + "/a/b"));
  EXPECT_FALSE(exists(stage() + "/a/f2"));
  EXPECT_FALSE(exists(stage() + "/top"));
  EXPECT_TRUE(exists(stage() + "/a/g"));
  for (const char* f : {"a/b/f1", "a/f2", "top"}) EXPECT_EQ(fileStatus(f), "D") << f;
  EXPECT_EQ(fileStatus("a/g"), "R");
  EXPECT_EQ(unitRow("PKG001"), "D\t1");
  EXPECT_EQ(requestStatus(), "I");  // another unit's file is unwritten
  EXPECT_EQ(bookings(), 0);
  // The directory itself must still be there; only its entries are gone.
  EXPECT_EQ(testsupport::entryNames(linkDir()).size(), 0u);
  auto left = testsupport::entryNames(workDir());
  EXPECT_EQ(left, (std::vector<std::string>{"..kept", ".~kept"}));
  EXPECT_TRUE(exists(work_.file("outside/keep")));
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "0");
}

// With no unwritten file left, the request is closed and its whole directory removed. No booking
// exists, so the run only warns about that.
TEST_F(Hustrel, TheLastUnitClosesAUserRequestAndRemovesItsDirectory) {
  unit("PKG001", 'W', {"a/f1", "gone"});
  // Deleted beforehand to show that a missing file is treated as removed and its row still marked
  // done.
  unlink((stage() + "/gone").c_str());
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001", "-v"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Warning: No MDS directory 'booked' for media ID : 42, unit: PKG001."),
            std::string::npos);
  EXPECT_NE(r.output.find("Removed file `gone' from retrieval staging area."), std::string::npos);
  EXPECT_EQ(fileStatus("gone"), "D");
  EXPECT_EQ(unitRow("PKG001"), "D\t1");
  EXPECT_EQ(requestStatus(), "D");
  EXPECT_FALSE(exists(stage()));
}

// The unit's status depends on the source alone: C with one, D without. The request is closed only
// for type USER without a source, the first case.
TEST_F(Hustrel, UnitAndRequestStatusFollowTypeAndSource) {
  struct Case {
    const char* type;
    const char* source;
    const char* unitStatus;
    const char* requestStatus;
  } cases[] = {
      {"USER", "null", "D", "D"},
      {"USER", "'SRC7'", "C", "I"},
      {"ARCH", "null", "D", "I"},
      {"ARCH", "'SRC7'", "C", "I"},
  };
  for (const auto& c : cases) {
    sql("delete from brel..media_units");
    sql("delete from brel..media_files");
    sql(std::string("update brel..media set status = 'I', media_request_type = '") + c.type +
        "', source_id = " + c.source);
    // ARCH requests have their stage below arch, the others below user.
    std::string stageDir = work_.path() + (c.type[0] == 'A' ? "/arch" : "/user") + "/42.pkg42";
    makeDirs(stageDir);
    testsupport::writeFile(stageDir + "/f", "x");
    sql("insert into brel..media_units values (42, 'PKG001', 'W', 1, null, 1, 1)");
    sql("insert into brel..media_files (file_id, filename, media_request_id, media_unit_name, "
        "filesize, status) values ('f', 'f', 42, 'PKG001', 1, 'R')");
    ToolRun r = hustrel({"-i", "42", "-n", "PKG001"});
    ASSERT_EQ(r.status, 0) << c.type << c.source << r.output;
    EXPECT_EQ(unitRow("PKG001"), std::string(c.unitStatus) + "\t1") << c.type << c.source;
    EXPECT_EQ(requestStatus(), c.requestStatus) << c.type << c.source;
    EXPECT_FALSE(exists(stageDir + "/f"));
    MediaCounts counts(*server_);
    // The library must count a unit as cleaned up only in status C, which is to say when the
    // request has a source.
    EXPECT_EQ(counts.cleanedUp(42, "PKG001"), c.unitStatus[0] == 'C') << c.type << c.source;
    if (c.type[0] == 'U') {
      EXPECT_TRUE(counts.notifiable(42, "USER")) << c.source;
    }
  }
}

// With -keep the unit is still marked cleaned and the booked directories are emptied, but neither
// the file nor its row is touched.
TEST_F(Hustrel, KeepLeavesTheFilesAndEmptiesOnlyTheStages) {
  unit("PKG001", 'W', {"a/f1"});
  booking("PKG001");
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001", "-keep"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(exists(stage() + "/a/f1"));
  EXPECT_EQ(fileStatus("a/f1"), "R");
  EXPECT_EQ(unitRow("PKG001"), "D\t1");
  EXPECT_EQ(testsupport::entryNames(linkDir()).size(), 0u);
  EXPECT_EQ(testsupport::entryNames(workDir()).size(), 0u);
}

// Covers two ways out of the stage: a file row that climbs with "..", and a booking whose
// directory is "..". In both cases the unit has to stay in status W.
TEST_F(Hustrel, RowsAndBookingsThatLeaveTheStageAreRefused) {
  testsupport::writeFile(work_.path() + "/user/x", "outside the request");
  unit("PKG001", 'W', {"../x", "f"});
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001"});
  EXPECT_EQ(r.status, code(-2)) << r.output;
  EXPECT_NE(r.output.find("Error: Unable to remove file `" + stage() + "/../x'."),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(exists(work_.path() + "/user/x"));
  EXPECT_EQ(fileStatus("../x"), "R");
  // The refused row does not stop the loop: f is still removed and marked done.
  EXPECT_EQ(fileStatus("f"), "D");
  EXPECT_EQ(unitRow("PKG001"), "W\t1");

  // With this row left in, the file step would fail again and its -2 would hide the -6 of the
  // booking.
  sql("delete from brel..media_files where filename = '../x'");
  sql("insert into brel..media_stages values ('..', 42, 'PKG001')");
  r = hustrel({"-i", "42", "-n", "PKG001"});
  EXPECT_EQ(r.status, code(-6)) << r.output;
  EXPECT_NE(r.output.find("Error: Unable to empty directory `..'."), std::string::npos);
  EXPECT_TRUE(exists(work_.path() + "/user/x"));
  EXPECT_EQ(unitRow("PKG001"), "W\t1");
}

// Tries a link inside the stage first and then a request name that climbs out. The file outside
// has to survive each run.
TEST_F(Hustrel, LinksAndRequestNamesNeverLeadOutOfTheStage) {
  makeDirs(work_.file("outside"));
  testsupport::writeFile(work_.file("outside/f"), "outside");
  makeDirs(stage());
  ASSERT_EQ(symlink(work_.file("outside").c_str(), (stage() + "/lnk").c_str()), 0);
  unit("PKG001", 'W', {});
  // Inserted by hand, because unit() would also create the file and write it through the link.
  sql("insert into brel..media_files (file_id, filename, media_request_id, media_unit_name, "
      "filesize, status) values ('f', 'lnk/f', 42, 'PKG001', 1, 'R')");
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001"});
  EXPECT_EQ(r.status, code(-2)) << r.output;
  EXPECT_TRUE(exists(work_.file("outside/f")));
  EXPECT_EQ(fileStatus("lnk/f"), "R");

  // A request whose name climbs out: neither its files nor its directory are removed.
  sql("update brel..media set media_request_name = 'x/../../outside'");
  sql("update brel..media_files set filename = 'f'");
  r = hustrel({"-i", "42", "-n", "PKG001"});
  EXPECT_EQ(r.status, code(-2)) << r.output;
  EXPECT_TRUE(exists(work_.file("outside/f")));
  // Leaves no file unwritten, and -keep skips the file step, so the run gets as far as removing
  // the request's directory.
  sql("update brel..media_files set status = 'D'");
  r = hustrel({"-i", "42", "-n", "PKG001", "-keep"});
  EXPECT_EQ(r.status, code(-13)) << r.output;
  EXPECT_NE(r.output.find("Error: Unable to remove directory `" + work_.path() +
                          "/user/42.x/../../outside'."),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(exists(work_.file("outside/f")));
}

// The clean-up has removed both files, so their rows become U. The unit goes back to Q with copies
// 2 down to 1, and the closed request is reopened.
TEST_F(Hustrel, RollbackUndoesTheTablesInOneTransaction) {
  unit("PKG001", 'W', {"a/f1", "f2"}, 2);
  ASSERT_EQ(hustrel({"-i", "42", "-n", "PKG001"}).status, 0);
  ASSERT_EQ(requestStatus(), "D");
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001", "-rollback"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Rollback of cleanup of unit PKG001 in media request 42 complete."),
            std::string::npos);
  EXPECT_EQ(fileStatus("a/f1"), "U");
  EXPECT_EQ(fileStatus("f2"), "U");
  EXPECT_EQ(unitRow("PKG001"), "Q\t1");
  EXPECT_EQ(requestStatus(), "I");

  // Copies written never go below 0; a file still present is registered again.
  sql("update brel..media_units set status = 'D', copies_written = 0");
  stageFile("f2", "back");
  ASSERT_EQ(hustrel({"-i", "42", "-n", "PKG001", "-rollback"}).status, 0);
  EXPECT_EQ(unitRow("PKG001"), "Q\t0");
  EXPECT_EQ(fileStatus("f2"), "R");
  EXPECT_EQ(fileStatus("a/f1"), "U");
}

// The file rows are written before the unit, so the failing unit update comes after they have
// changed. Finding them at D again shows that the transaction was undone.
TEST_F(Hustrel, AFailedWriteRollsTheTransactionBack) {
  unit("PKG001", 'D', {"f1", "f2"}, 2, 'D');
  sql("update brel..media set status = 'D'");
  server_->failNext("update brel..media_units", 50000, 16);
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001", "-rollback"});
  EXPECT_EQ(r.status, code(-1)) << r.output;
  EXPECT_EQ(fileStatus("f1"), "D");
  EXPECT_EQ(fileStatus("f2"), "D");
  EXPECT_EQ(unitRow("PKG001"), "D\t2");
  EXPECT_EQ(requestStatus(), "D");
}

// Status Q is refused for a clean-up and for a roll-back alike.
TEST_F(Hustrel, RefusesUnitsInTheWrongStatusAndBadCommandLines) {
  unit("PKG001", 'Q', {});
  ToolRun r = hustrel({"-i", "42", "-n", "PKG001"});
  EXPECT_EQ(r.status, code(-14)) << r.output;
  EXPECT_NE(r.output.find("Error: Hustrel cannot process unit with status '"), std::string::npos);
  r = hustrel({"-i", "42", "-n", "PKG001", "-rollback"});
  EXPECT_EQ(r.status, code(-14)) << r.output;
  // A missing unit name, an ID that is not a number and a repeated option each have to end in the
  // usage error.
  for (auto args : std::vector<std::vector<std::string>>{
           {"-i", "42"}, {"-i", "x", "-n", "P"}, {"-i", "42", "-n", "P", "-keep", "-keep"}}) {
    r = hustrel(args);
    EXPECT_EQ(r.status, code(-16)) << r.output;
    EXPECT_NE(r.output.find("Command line usage error."), std::string::npos);
  }
  // -V takes effect before the unknown option is complained about, and the program exits with the
  // quit status 7.
  r = hustrel({"-V", "-bogus"});
  EXPECT_EQ(r.status, 7) << r.output;
}

}  // namespace
