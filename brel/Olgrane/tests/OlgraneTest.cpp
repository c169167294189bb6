// Olgrane run as a program against the stand-in database server and a real stage.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "MediaToolTest.h"
#include "WaitFor.h"

namespace {

// Adds to the fixture what these tests share: a filled stage, a row as one string and a count of
// writes. Exit statuses in the tests are the low byte of the tool's negative results, so -8
// appears as 248 and -16 as 240.
class Olgrane : public MediaToolTest {
 protected:
  ToolRun olgrane(const std::vector<std::string>& args) { return run(OLGRANE_BIN, args); }
  // The packer's layout: a frame, a gzip and a compress file, an additional file.
  void packerStage() {
    stageData("PROG1/2026-01-01/SCIENCE/f1.fits", 3000);
    stageData("PROG1/2026-01-01/SCIENCE/f2.fits.gz", 20000, 'G');
    stageData("PROG1/2026-01-01/PROD/r1.fits.Z", 15000, 'U');
    stageFile("ADDITIONAL/notes.txt", "read me\n");
  }
  // The columns come back joined by tabs in the order of the select, with '-' for a row in no
  // unit: notes, R, 8, 8, a blank and '-' for the 8-byte text file.
  std::string fileRow(const std::string& name) {
    return row(
        "select file_id, status, filesize, uncomp_filesize, compression_flag, "
        "isnull(media_unit_name, '-') from brel..media_files where media_request_id = 42 and "
        "filename = '" +
        name + "'");
  }
  // Counts statements in the server's journal instead of comparing rows, since rewriting a row
  // with equal values would not show in the table. find returning 0 means the batch begins with
  // the word.
  int fileWrites() {
    int n = 0;
    for (const auto& e : server_->journal()) {
      if (e.kind == "batch" && e.text.find("media_files") != std::string::npos &&
          (e.text.find("insert") == 0 || e.text.find("update") == 0)) {
        ++n;
      }
    }
    return n;
  }
};

// Gets an expected value from a system program, so that the tool's size script is not checked
// against itself.
std::string oracle(const std::string& command) {
  std::string out;
  EXPECT_EQ(testsupport::runProgram({"/bin/sh", "-c", command}, "", &out), 0) << out;
  return out;
}

int gzipListed(const std::string& path) {
  std::istringstream in(oracle("gzip -l '" + path + "'"));
  std::string header;
  // gzip -l prints a heading line first; the line after it starts with the compressed and then the
  // uncompressed size.
  std::getline(in, header);
  long compressed = 0, uncompressed = 0;
  in >> compressed >> uncompressed;
  return static_cast<int>(uncompressed);
}

int sizeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return static_cast<int>(st.st_size);
}

TEST_F(Olgrane, RegistersThePackerStageWithTheUncompressedSizes) {
  packerStage();
  ToolRun r = olgrane({"-i", "42"});
  ASSERT_EQ(r.status, 0) << r.output;
  std::string f1 = stage() + "/PROG1/2026-01-01/SCIENCE/f1.fits";
  std::string f2 = stage() + "/PROG1/2026-01-01/SCIENCE/f2.fits.gz";
  std::string r1 = stage() + "/PROG1/2026-01-01/PROD/r1.fits.Z";
  int unZ = std::stoi(oracle("uncompress -c < '" + r1 + "' | wc -c"));
  EXPECT_EQ(fileRow("PROG1/2026-01-01/SCIENCE/f1.fits"),
            "f1\tR\t" + std::to_string(sizeOf(f1)) + "\t3000\t \t-");
  EXPECT_EQ(
      fileRow("PROG1/2026-01-01/SCIENCE/f2.fits.gz"),
      "f2\tR\t" + std::to_string(sizeOf(f2)) + "\t" + std::to_string(gzipListed(f2)) + "\tG\t-");
  EXPECT_EQ(fileRow("PROG1/2026-01-01/PROD/r1.fits.Z"),
            "r1\tR\t" + std::to_string(sizeOf(r1)) + "\t" + std::to_string(unZ) + "\tU\t-");
  // Ties the value from uncompress to the length packerStage asked for; without it the row would
  // only be known to agree with the program.
  EXPECT_EQ(unZ, 15000);
  EXPECT_EQ(fileRow("ADDITIONAL/notes.txt"), "notes\tR\t8\t8\t \t-");
  // The run's action row is gone with the run.
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "0");

  // A second run finds nothing changed and writes no row.
  int before = fileWrites();
  r = olgrane({"-i", "42"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(fileWrites(), before);
  EXPECT_EQ(r.output, "Olgrane version 2.4\nExecution complete.\n");
}

TEST_F(Olgrane, ReingestsErrorAndUnavailableRows) {
  packerStage();
  ASSERT_EQ(olgrane({"-i", "42"}).status, 0);
  // The files themselves stay the same, so only the status can bring these two rows back into the
  // run.
  sql("update brel..media_files set status = 'E' where filename = 'ADDITIONAL/notes.txt'");
  sql("update brel..media_files set status = 'U' where filename like '%f1.fits'");
  ToolRun r = olgrane({"-i", "42", "-v"});
  EXPECT_EQ(r.status, 0) << r.output;
  std::string notes = stage() + "/ADDITIONAL/notes.txt";
  size_t reingest = r.output.find("Reingesting file " + notes + ".");
  size_t added = r.output.find("Added file ADDITIONAL/notes.txt to files table.");
  EXPECT_NE(reingest, std::string::npos) << r.output;
  EXPECT_NE(added, std::string::npos) << r.output;
  EXPECT_LT(reingest, added);
  EXPECT_EQ(row("select count(*) from brel..media_files where status = 'R'"), "4");
}

// Growing from 8 to 14 bytes makes the file differ from its row, and the unit name keeps genData
// from filling in the new size. The run still ends with 0, since the mismatch is recorded in the
// row and not returned.
TEST_F(Olgrane, ChangedFileAlreadyInAUnitBecomesAnError) {
  std::string notes = stageFile("ADDITIONAL/notes.txt", "read me\n");
  ASSERT_EQ(olgrane({"-i", "42"}).status, 0);
  sql("update brel..media_files set media_unit_name = 'PKG001'");
  testsupport::writeFile(notes, "read me again\n");
  ToolRun r = olgrane({"-i", "42"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Error: Characteristics of file " + notes +
                          " differ from those stored in the database."),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Error: Could not re-ingest file " + notes +
                          ".\nIt has been assigned to media unit PKG001."),
            std::string::npos)
      << r.output;
  // The stored values stay; only the status changes.
  EXPECT_EQ(fileRow("ADDITIONAL/notes.txt"), "notes\tE\t8\t8\t \tPKG001");
}

TEST_F(Olgrane, ScriptFailuresAsATable) {
  struct Case {
    std::string body;
    int status;
    std::string expected;  // in the output
    std::string row;       // the gzip file's row, when the run succeeded
  };
  // A script that fails gives uncompressed size 0 and the run goes on, while one that reports
  // success with no number in its file ends the run with -8, seen as 248.
  const Case cases[] = {
      // A failing script leaves no temporary file: size 0 and message -12.
      {"exit 3\n", 0, "Error: File ", "f2\tR\t"},
      // A script that cannot be started counts the same.
      {"", 0, "not removed.", "f2\tR\t"},
      {": > \"$2\"\nexit 0\n", 248, "Error: Memory allocation failure.", ""},
      {"echo nothing > \"$2\"\n", 248, "Error: Memory allocation failure.", ""},
  };
  std::string f2 = stageData("f2.fits.gz", 5000, 'G');
  for (const Case& c : cases) {
    // Without this a row left by the case before would match the file, and genData would return
    // before it starts the script.
    sql("delete from brel..media_files");
    useScript(c.body.empty() ? work_.file("missing-script") : writeScript("size.sh", c.body));
    ToolRun r = olgrane({"-i", "42"});
    EXPECT_EQ(r.status, c.status) << c.body << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.body << r.output;
    if (c.status == 0) {
      EXPECT_EQ(fileRow("f2.fits.gz"), c.row + std::to_string(sizeOf(f2)) + "\t0\tG\t-");
    } else {
      EXPECT_EQ(row("select count(*) from brel..media_files"), "0");
    }
    // The private temporary directory is removed in every case.
    for (const std::string& name : testsupport::entryNames(work_.path())) {
      // The two searches agree for a name holding neither text (both npos) and for the log (both
      // 0). A leftover directory such as Olgrane.Ab12Cd gives 0 and npos and fails.
      EXPECT_EQ(name.find("Olgrane."), name.find("Olgrane.42.log")) << name;
    }
  }
}

TEST_F(Olgrane, CommandLineErrorsAsATable) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // 240 is -16, the result after the usage, and 7 the quit status. -lower_id and -upper_id are
  // tried in both orders because takeWord checks each option against the other separately.
  const Case cases[] = {
      {{}, 240},
      {{"-i"}, 240},
      {{"-i", "x42"}, 240},
      {{"-f", "a"}, 240},  // no -i
      {{"-i", "42", "-lower_id", "-upper_id"}, 240},
      {{"-i", "42", "-upper_id", "-lower_id"}, 240},
      {{"-i", "42", "-v", "-v"}, 240},
      {{"-i", "42", "-f", "../x"}, 240},
      {{"-i", "42", "-f", "ADDITIONAL/../../43.other"}, 240},
      {{"-i", "42", "-f", "/etc/passwd"}, 240},
      {{"-i", "42", "-V"}, 7},
      {{"-h"}, 7},
      {{"-V", "-bad"}, 7},  // version before the faulty word
  };
  for (const Case& c : cases) {
    ToolRun r = olgrane(c.args);
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(r.status, c.status) << label << r.output;
    if (c.status == 240) {
      EXPECT_NE(r.output.find("Command line usage error.\nUsage: Olgrane -i <media ID> [ options]"),
                std::string::npos)
          << label << r.output;
      EXPECT_NE(r.output.find("[-lowerid|-upperId] - File names upper or lower case.\n"),
                std::string::npos);
    }
  }
  EXPECT_EQ(row("select count(*) from brel..media_files"), "0");
}

TEST_F(Olgrane, SingleFileRunsAndMissingPaths) {
  packerStage();
  ToolRun r = olgrane({"-i", "42", "-f", "PROG1/2026-01-01/SCIENCE"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(row("select count(*) from brel..media_files"), "2");
  // A trailing slash names the same files.
  r = olgrane({"-i", "42", "-f", "PROG1/2026-01-01/SCIENCE/", "-v"});
  EXPECT_EQ(r.status, 0) << r.output;
  // A doubled slash would make new names such as PROG1/2026-01-01/SCIENCE//f1.fits and raise the
  // count to 4.
  EXPECT_EQ(row("select count(*) from brel..media_files"), "2");
  r = olgrane({"-i", "42", "-f", "PROG1/missing.fits"});
  // 241 is -15: neither open nor lstat finds the path, and fetchFiles reports the system error
  // with it.
  EXPECT_EQ(r.status, 241) << r.output;
  EXPECT_NE(r.output.find(stage() + "/PROG1/missing.fits"), std::string::npos) << r.output;
  EXPECT_EQ(row("select count(*) from brel..media_files"), "2");
}

TEST_F(Olgrane, FullVerificationAndRollBack) {
  packerStage();
  ASSERT_EQ(olgrane({"-i", "42"}).status, 0);
  // ingest walks what is on disk and so cannot notice this; the file is found missing only when
  // verify goes from the table to the files.
  unlink((stage() + "/ADDITIONAL/notes.txt").c_str());
  ToolRun r = olgrane({"-i", "42", "-full"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Error: Cannot find ADDITIONAL/notes.txt in " + stage() + "."),
            std::string::npos)
      << r.output;
  EXPECT_EQ(fileRow("ADDITIONAL/notes.txt"), "notes\tU\t8\t8\t \t-");

  // Without -f only the rows in no unit go; with -f the named row goes, queued or not.
  sql("update brel..media_files set media_unit_name = 'PKG001' where filename like '%f1.fits'");
  sql("update brel..media_files set media_unit_name = 'PKG001' where filename like '%r1.fits.Z'");
  r = olgrane({"-i", "42", "-rollback"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Rollback operation starting."), std::string::npos);
  EXPECT_EQ(rows("select filename from brel..media_files order by filename"),
            (std::vector<std::string>{"PROG1/2026-01-01/PROD/r1.fits.Z",
                                      "PROG1/2026-01-01/SCIENCE/f1.fits"}));
  // rollbackFile looks the row up by name and ignores its unit. -v is given because its messages,
  // the one for a missing row included, are printed as verbose.
  r = olgrane({"-i", "42", "-rollback", "-f", "PROG1/2026-01-01/SCIENCE/f1.fits", "-v"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Removed file PROG1/2026-01-01/SCIENCE/f1.fits from files table."),
            std::string::npos);
  r = olgrane({"-i", "42", "-rollback", "-f", "PROG1/2026-01-01/SCIENCE/f1.fits", "-v"});
  EXPECT_EQ(r.status, 246) << r.output;
  EXPECT_NE(r.output.find("Error: No file PROG1/2026-01-01/SCIENCE/f1.fits in Media Request 42."),
            std::string::npos);
  EXPECT_EQ(row("select count(*) from brel..media_files"), "1");
}

TEST_F(Olgrane, RequestsItCannotIngest) {
  // The type TEST is neither ARCH nor USER, so getStage has no directory to build and ends with
  // -3, seen as 253, without a message. Request 44 has no row at all and gives -11, seen as 245.
  sql("insert into brel..media (media_request_id, media_request_name, media_request_type, "
      "media_type, unit_name_format, status) values (43, 'odd', 'TEST', 'TDVD', 'X%d', 'I')");
  ToolRun r = olgrane({"-i", "43"});
  EXPECT_EQ(r.status, 253) << r.output;
  EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
  r = olgrane({"-i", "44"});
  EXPECT_EQ(r.status, 245) << r.output;
  EXPECT_NE(r.output.find("Error: Media id 44 is not valid."), std::string::npos);
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "0");
}

// The archive directory library comes before the connection: with both failing, its
// error is the one reported; then the media library's; then the login's.
TEST_F(Olgrane, InitialisationReportsTheFirstFailingStep) {
  stageFile("a.txt", "a\n");
  const std::string caddis = testsupport::readFile(work_.file("libCaddis"));
  const std::string wemble = testsupport::readFile(work_.file("libWemble"));
  const std::string noServer = "server NOSUCHSRV\ndatabase brel\n";
  // In the first case both configurations are unusable, which is what proves the order; the later
  // ones make one step after another succeed.
  const struct {
    const char* name;
    bool adConfig;
    std::string wembleText;
    int status;
    const char* message;
  } cases[] = {
      {"no archive directory configuration", false, noServer, 254,
       "Error: ad library reports errors."},
      {"no media archive configuration", true, "", 253, "Error: am library reports errors."},
      {"a failing login", true, noServer, 251, "Error: SYBASE db library reports errors."},
  };
  for (const auto& c : cases) {
    if (c.adConfig)
      testsupport::writeFile(work_.file("libCaddis"), caddis);
    else
      unlink(work_.file("libCaddis").c_str());
    testsupport::writeFile(work_.file("libWemble"), c.wembleText);
    ToolRun r = olgrane({"-i", "42"});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
  }
  testsupport::writeFile(work_.file("libWemble"), wemble);
  testsupport::writeFile(work_.file("libCaddis"), caddis);
  EXPECT_EQ(row("select count(*) from brel..media_actions"), "0");
}

TEST_F(Olgrane, FilesItCannotReadOrSizeAreErrors) {
  stageFile("ADDITIONAL/notes.txt", "read me\n");
  // 2 GiB and one byte, sparse: the signed 32-bit size field cannot hold it.
  std::string big = stageFile("ADDITIONAL/big.dat", "");
  // INT_MAX is 2147483647, so this size is two above it and genData stores 0 with status 'E'.
  // truncate sets the length without writing data.
  ASSERT_EQ(truncate(big.c_str(), 2147483649LL), 0);
  std::string locked = stageFile("ADDITIONAL/locked.txt", "secret\n");
  chmod(locked.c_str(), 0);
  // Mode 0 does not stop root from opening a file, so as root the tool runs under another user.
  ToolRun r = getuid() == 0 ? runUnprivileged(OLGRANE_BIN, {"-i", "42"}) : olgrane({"-i", "42"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Error: Could not read file " + big + "."), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Error: Could not read file " + locked + "."), std::string::npos);
  EXPECT_EQ(fileRow("ADDITIONAL/big.dat"), "big.dat\tE\t0\t0\t \t-");
  // The 7 bytes of locked.txt come from lstat, which needs no read permission on the file.
  EXPECT_EQ(fileRow("ADDITIONAL/locked.txt"), "locked\tE\t7\t7\t \t-");
  EXPECT_EQ(fileRow("ADDITIONAL/notes.txt"), "notes\tR\t8\t8\t \t-");
}

TEST_F(Olgrane, SingleInstanceAsATable) {
  stageFile("a.txt", "a\n");
  stageFile("b.txt", "b\n");
  // The checked text is database, request number and file name joined by dots; a run on the whole
  // request has an empty file name, hence the last dot.
  std::string whole = "mi42-" + letters("brel.42.");
  std::string fileA = "mif42-" + letters("brel.42.a.txt");
  struct Case {
    std::string holder;
    std::vector<std::string> args;
    int status;
  };
  // 243 is -13. In the last two cases mq421 and mif421- begin like the names of request 42 but
  // belong to 421.
  const Case cases[] = {
      {whole, {"-i", "42"}, 243},
      {fileA, {"-i", "42"}, 243},
      {"mq42", {"-i", "42"}, 243},
      {whole, {"-i", "42", "-f", "b.txt"}, 243},
      {fileA, {"-i", "42", "-f", "a.txt"}, 243},
      // Single-file runs of two files go side by side; other requests do not count.
      {fileA, {"-i", "42", "-f", "b.txt"}, 0},
      {"mq421", {"-i", "42"}, 0},
      {"mif421-AAAAAAAA", {"-i", "42"}, 0},
  };
  for (const Case& c : cases) {
    auto held = holder(c.holder);
    ToolRun r = olgrane(c.args);
    EXPECT_EQ(r.status, c.status) << c.holder << r.output;
    if (c.status != 0) {
      EXPECT_NE(r.output.find("Error: Olgrane or Varnock already running.\nOnly one is permitted "
                              "per media Request."),
                std::string::npos)
          << r.output;
    }
    held->stop();
  }
}

// Kills, also when a test fails, the process group of a child started under setsid:
// the tool's own children outlive it after a signal.
struct GroupKiller {
  pid_t group;
  ~GroupKiller() {
    // killpg with 0 would signal the test's own process group.
    if (group > 0) killpg(group, SIGKILL);
  }
};

TEST_F(Olgrane, SignalEndsTheRunAndLeavesItsAction) {
  stageData("f2.fits.gz", 5000, 'G');
  std::string started = work_.file("started");
  // The process number is written under another name and moved into place, so that once started
  // exists it is complete. The 300 rounds of 0.1 seconds keep the script running for about 30
  // seconds, long enough for the signal to arrive while the tool waits.
  std::string script = writeScript(
      "slow.sh", "echo $$ > '" + started + ".tmp'\nmv '" + started + ".tmp' '" + started +
                     "'\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n");
  useScript(script);
  testsupport::ChildProcess::Options o;
  o.outputPath = work_.file("out.txt");
  // Not a group leader, setsid execs the tool in place: its pid leads the new group.
  testsupport::ChildProcess child({"/usr/bin/setsid", OLGRANE_BIN, "-i", "42"}, o);
  GroupKiller group{child.pid()};
  ASSERT_TRUE(testsupport::waitFor([&] { return access(started.c_str(), F_OK) == 0; }));
  // Goes to the tool alone and not to its group, so the script lives on.
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.wait(), 8);
  EXPECT_NE(testsupport::readFile(o.outputPath).find("Olgrane handling signal."),
            std::string::npos);
  // A normal run leaves no action row; the one from the interrupted run stays with its 'I'.
  EXPECT_EQ(row("select action from brel..media_actions where media_request_id = 42"), "I");
  int scriptPid = std::stoi(testsupport::readFile(started));
  // Shows that the script is still there and in the tool's group, which the next call relies on to
  // end it.
  EXPECT_EQ(getpgid(scriptPid), child.pid());
  killpg(child.pid(), SIGKILL);
  // kill with signal 0 sends nothing and fails once the process is gone.
  EXPECT_TRUE(testsupport::waitFor([&] { return kill(scriptPid, 0) != 0; }));
}

}  // namespace
