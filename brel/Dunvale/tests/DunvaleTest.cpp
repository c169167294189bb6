// Dunvale run as a program against the stand-in database server and a real package.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "MediaToolTest.h"

namespace {

// Checks the built program from outside: tests stage a package, run the binary and compare its
// output, its exit status and the rows it leaves in the unit and file tables. The fixture adds the
// package path and row queries to MediaToolTest. Runs within one test work on the same tables, so
// a later run meets the rows of an earlier one. Negative statuses are compared as the single byte
// a parent process sees: -10 becomes 246.
int code(int status) { return status & 0xff; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Dunvale : public MediaToolTest {
 protected:
  ToolRun dunvale(const std::vector<std::string>& args) { return run(DUNVALE_BIN, args); }
  std::string pkg() { return stage() + "/PKG"; }
  std::string unitRow() {
    return row(
        "select status, total_size, uncomp_size from brel..media_units where media_unit_name = "
        "'PKG'");
  }
  // Sorted by filename, because readdir promises no order and the expected vectors are compared
  // element by element. A row without a unit shows "-".
  std::vector<std::string> fileRows() {
    return rows(
        "select filename, file_id, status, filesize, isnull(media_unit_name, '-') from "
        "brel..media_files order by filename");
  }
  // A sparse file of size bytes.
  void sparse(const std::string& name, const std::string& size) {
    // ASSERT_EQ leaves the function with a bare return, so this helper has to be void.
    std::string out;
    ASSERT_EQ(
        testsupport::runProgram({"/usr/bin/truncate", "-s", size, pkg() + "/" + name}, "", &out), 0)
        << out;
  }
};

// Covers a trailing slash on the path, a subdirectory and the README rule: README.txt gets the
// package name in its id, while lower-case readme.txt does not. The sizes 1000, 1000 and 48 add up
// to exactly 2048 bytes.
TEST_F(Dunvale, QueuesThePackageAsOneUnitNamedAfterIt) {
  stageData("PKG/a.fits", 1000);
  stageData("PKG/sub/README.txt", 1000);
  stageData("PKG/readme.txt", 48);
  // A pipe is neither directory nor regular file, so ingest reports it and goes on. It only calls
  // stat on the entry, so nothing blocks waiting for a writer.
  ASSERT_EQ(mkfifo((pkg() + "/pipe").c_str(), 0600), 0);
  ToolRun r = dunvale({"-v", "-i", "42", pkg() + "/"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Error: File " + pkg() +
                                     "/pipe is not a directory or a regular "
                                     "file."))
      << r.output;
  EXPECT_TRUE(contains(r.output, "Added file PKG/sub/README.txt to files table.")) << r.output;
  EXPECT_TRUE(contains(r.output, "Execution complete."));
  EXPECT_EQ(unitRow(), "Q\t2\t2");  // 2048 bytes
  EXPECT_EQ(fileRows(), (std::vector<std::string>{
                            "PKG/a.fits\tP.a\tR\t1000\tPKG", "PKG/readme.txt\tP.readme\tR\t48\tPKG",
                            "PKG/sub/README.txt\tP.README-PKG\tR\t1000\tPKG"}));
  EXPECT_TRUE(contains(testsupport::readFile(work_.file("Dunvale.42.log")), "Execution complete."));
}

// On the second run createUnit removes the old unit with its row for a.fits, and ingest adds both
// again. The row for b.fits belongs to OTHER, so it survives the removal, and registerFile finds
// it by name and leaves its status S alone. Its 23 bytes still count: 1000 + 23 = 1023, which
// rounds down to 0.
TEST_F(Dunvale, QueueingAgainReplacesTheUnitAndKeepsOtherRows) {
  stageData("PKG/a.fits", 1000);
  stageData("PKG/b.fits", 23);
  ASSERT_EQ(dunvale({"-i", "42", pkg()}).status, 0);
  // A row of the request under a package name, in another unit, stays as it was.
  sql("update brel..media_files set media_unit_name = 'OTHER', status = 'S' where filename = "
      "'PKG/b.fits'");
  // Moves the unit away from Q, so that the Q expected below can only come from the second run.
  sql("update brel..media_units set status = 'P'");
  ToolRun r = dunvale({"-i", "42", pkg()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(row("select count(*) from brel..media_units"), "1");
  EXPECT_EQ(unitRow(), "Q\t0\t0");  // 1023 bytes
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"PKG/a.fits\tP.a\tR\t1000\tPKG",
                                                  "PKG/b.fits\tP.b\tS\t23\tOTHER"}));

  // Unqueueing removes the unit and the a.fits row tied to it; the row held by OTHER stays.
  r = dunvale({"-v", "-U", "-i", "42", pkg()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Package PKG unqueued."));
  EXPECT_EQ(row("select count(*) from brel..media_units"), "0");
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"PKG/b.fits\tP.b\tS\t23\tOTHER"}));
}

// createUnit finds no earlier unit here, and unitDelete accepts that there is nothing to delete.
// The -v is needed to see the message, which is printed in mode 1.
TEST_F(Dunvale, UnqueueingAPackageNeverQueuedIsNoFailure) {
  stageData("PKG/a.fits", 10);
  ToolRun r = dunvale({"-U", "-v", "-i", "42", pkg()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Package PKG unqueued."));
  EXPECT_EQ(row("select count(*) from brel..media_files"), "0");
}

// Twice 1536 MiB is 3221225472 bytes, more than a signed 32-bit integer holds; divided by 1024 it
// is 3145728, which fits the record.
TEST_F(Dunvale, SizesPastTwoGigabytesAreAddedInSixtyFourBits) {
  // truncate needs the directory to exist already. The empty file brings it into being and adds
  // nothing to the total.
  stageFile("PKG/keep", "");
  sparse("a.fits", "1536M");
  sparse("b.fits", "1536M");
  ToolRun r = dunvale({"-i", "42", pkg()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(unitRow(), "Q\t3145728\t3145728");

  // A single file the row's 32 bits cannot hold is kept out of preparation.
  unlink((pkg() + "/b.fits").c_str());
  sparse("a.fits", "3G");
  r = dunvale({"-i", "42", pkg()});
  ASSERT_EQ(r.status, 0) << r.output;
  // The total still counts the full 3 GiB, although the file's own row carries size 0.
  EXPECT_EQ(unitRow(), "Q\t3145728\t3145728");
  EXPECT_EQ(row("select status, filesize from brel..media_files where filename = 'PKG/a.fits'"),
            "E\t0");
}

// A relative path gets its own message but the same -10 as a usage error. With -V the program ends
// before run is called, so it writes no unit and opens no log.
TEST_F(Dunvale, CommandLines) {
  stageData("PKG/a.fits", 10);
  ToolRun r = dunvale({"-i", "42", "PKG"});
  EXPECT_EQ(r.status, code(-10));
  EXPECT_TRUE(contains(r.output, "Error: Need full path for package PKG.")) << r.output;
  r = dunvale({"-V", "-full", "-i", "42", pkg()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Dunvale version 1.3\nPackage queueing")) << r.output;
  EXPECT_EQ(row("select count(*) from brel..media_units"), "0");
  EXPECT_EQ(access(work_.file("Dunvale.42.log").c_str(), F_OK), -1);
  r = dunvale({"-V"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Dunvale version 1.3\nPackage queueing")) << r.output;
  // In order: no arguments, a path without -i, no path, -i twice, an id that is no number, an
  // unknown option, six arguments, and -V with a path but no -i.
  for (auto args : std::vector<std::vector<std::string>>{{},
                                                         {pkg()},
                                                         {"-i", "42"},
                                                         {"-i", "42", "-i", "43", pkg()},
                                                         {"-i", "x", pkg()},
                                                         {"-x", "-i", "42", pkg()},
                                                         {"-v", "-v", "-v", "-v", "-i", "42"},
                                                         // -V acts alone or with a whole line.
                                                         {"-V", pkg()}}) {
    r = dunvale(args);
    EXPECT_EQ(r.status, code(-10)) << r.output;
    EXPECT_TRUE(contains(r.output, "Usage: Dunvale [-v] [-V] [-full] -i <media_id> <pkg-path>"));
  }
}

// The log's name is taken beforehand by a symbolic link. Opening the log is the first step of run,
// so the refusal ends the program with -5 before the database is touched.
TEST_F(Dunvale, TheLogIsNeverOpenedThroughALink) {
  stageData("PKG/a.fits", 10);
  testsupport::writeFile(work_.file("target"), "keep");
  ASSERT_EQ(symlink(work_.file("target").c_str(), work_.file("Dunvale.42.log").c_str()), 0);
  ToolRun r = dunvale({"-i", "42", pkg()});
  EXPECT_EQ(r.status, code(-5)) << r.output;
  EXPECT_EQ(testsupport::readFile(work_.file("target")), "keep");
  EXPECT_EQ(row("select count(*) from brel..media_units"), "0");
}

// The inserted row names no unit, so the clean-up in createUnit does not concern it and verify
// gets to see it. Its message is printed in mode 0 and so appears without -v.
TEST_F(Dunvale, FullMarksRowsWhoseFilesAreGone) {
  stageData("PKG/a.fits", 10);
  sql("insert into brel..media_files (file_id, filename, media_request_id, filesize, status) "
      "values ('x', 'PKG/gone', 42, 1, 'R')");
  ToolRun r = dunvale({"-full", "-i", "42", pkg()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(contains(r.output, "Error: Cannot find PKG/gone in " + stage() + ".")) << r.output;
  EXPECT_EQ(row("select status from brel..media_files where filename = 'PKG/gone'"), "U");
  EXPECT_EQ(row("select status from brel..media_files where filename = 'PKG/a.fits'"), "R");
}

}  // namespace
