// Varnock run as a program against the stand-in database server and a real stage.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "MediaToolTest.h"
#include "WaitFor.h"

namespace {

// A file to register: its path below the stage and its size in bytes.
struct Seeded {
  std::string name;
  int size;
};

// Sets up stage files and database rows, runs the program as a child process and reads back what
// it stored, so the tests judge only exit status, output and tables.
class Varnock : public MediaToolTest {
 protected:
  ToolRun varnock(const std::vector<std::string>& args) { return run(VARNOCK_BIN, args); }
  // A registered file: in the stage and as an 'R' row in no unit.
  void seed(const std::string& name, int size, const std::string& unit = "") {
    // The stage file and both size columns get the same size, because the program compares them
    // and refuses a file that differs.
    stageData(name, size);
    std::string base = name.substr(name.rfind('/') + 1);
    // The id is the base name up to the first dot, so files of one request need different base
    // names even in different directories.
    base = base.substr(0, base.find('.'));
    sql("insert into brel..media_files values ('" + base + "', '" + name + "', 42, " +
        (unit.empty() ? "null" : "'" + unit + "'") + ", getdate(), '', ' ', " +
        std::to_string(size) + ", " + std::to_string(size) + ", 'R')");
  }
  // Adds a unit row without files. A blank status stands for a unit left half built, 'Q' for a
  // queued one.
  void unit(const std::string& name, char status) {
    sql("insert into brel..media_units values (42, '" + name + "', '" + std::string(1, status) +
        "', 0, null, 0, 0)");
  }
  // "UNIT=file,file UNIT=file" of the queued units, by unit and file name.
  std::string units() {
    // The rows come sorted by unit, so a change of name is enough to start a new group: PKG001
    // with A/a1 and then A/a2 becomes "PKG001=A/a1,A/a2". A queued unit without files does not
    // show up, because the query joins the two tables.
    std::string out;
    std::string current;
    for (const std::string& r :
         rows("select u.media_unit_name, f.filename from brel..media_units u, brel..media_files "
              "f where u.media_request_id = 42 and f.media_request_id = 42 and "
              "f.media_unit_name = u.media_unit_name and u.status = 'Q' order by "
              "u.media_unit_name, f.filename")) {
      std::string name = r.substr(0, r.find('\t'));
      std::string file = r.substr(r.find('\t') + 1);
      if (name != current) {
        out += std::string(out.empty() ? "" : " ") + name + "=" + file;
        current = name;
      } else {
        out += "," + file;
      }
    }
    return out;
  }
};

// A file counts its bytes plus 1023, divided by 1024, and a 20 KB medium holds 20.999 blocks. B/b1
// is 4.999 blocks, with B and the root 6.999, which is the 33.33% of the second case. A/a1 and
// A/a2 come to 8.999 + 8.999 + 2 = 19.998, past the threshold of 50% and still within the medium.
TEST_F(Varnock, UnitBuildingAsATable) {
  struct Case {
    std::string label;
    std::vector<Seeded> files;
    std::vector<std::string> args;
    int status;
    std::string units;
    // A piece of the output that must appear, not the whole of it.
    std::string said;
  };
  // Media type TDVD: 1 KB blocks, 1 block a directory, 20 KB a medium, 40 KB the split
  // size, 50% the threshold. TPACK splits at 20 KB.
  const Case cases[] = {
      {"full",
       {{"A/a1", 8192}, {"A/a2", 8192}},
       {},
       0,
       "PKG001=A/a1,A/a2",
       "Beginning queuing TDVD: PKG001."},
      {"below the threshold",
       {{"B/b1", 4096}},
       {},
       9,
       "",
       "Not able to queue TDVD:  PKG001. Media only 33.33% full.\nThere is 1 unit(s) of media "
       "left to queue.  Try using the\noption '-pack y', '-force' option, or lowering the "
       "threshold to \nqueue the data."},
      {"forced",
       {{"B/b1", 4096}},
       {"-force"},
       0,
       "PKG001=B/b1",
       "Force-queuing TDVD:     PKG001. 33.33% full."},
      // Bigger than a medium, not than the split size: never split, so nothing fits.
      {"directory never split",
       {{"D/d1", 12288}, {"D/d2", 12288}},
       {},
       9,
       "",
       "Not able to queue TDVD:  PKG001. Media only 0.00% full."},
      {"file larger than a medium",
       {{"F/huge", 30720}},
       {},
       9,
       "",
       "Error: File size is larger then the media, `TDVD', size for file\n\t"},
      {"packing on",
       {{"D/x1", 12288}, {"D/x2", 12288}, {"D/x3", 4096}},
       {"-pack", "Y"},
       0,
       "PKG001=D/x1,D/x3 PKG002=D/x2",
       "Completed queuing TPACK: PKG002. Media is 71.43% full."},
      {"packing off",
       {{"D/x1", 12288}, {"D/x2", 12288}, {"D/x3", 4096}},
       {"-pack", "N"},
       0,
       "PKG001=D/x1 PKG002=D/x2,D/x3",
       "Completed queuing TPACK: PKG002. Media is 95.23% full."},
      // The verbose listings: the tree's totals and the unit's directories.
      {"verbose",
       {{"A/a1", 8192}, {"A/a2", 8192}},
       {"-v"},
       0,
       "PKG001=A/a1,A/a2",
       "**********************************************************************\n/A -- TREE "
       "SIZE: 19 -- FILE SIZE: 18 -- DATE: "},
      {"verbose unit",
       {{"A/a1", 8192}, {"A/a2", 8192}},
       {"-v"},
       0,
       "PKG001=A/a1,A/a2",
       "\n\n    CONTENTS of Media Unit PKG001\n"},
      // Every file queued while the count asks for more: the next unit stays empty.
      {"more units than files",
       {{"A/a1", 8192}, {"A/a2", 8192}},
       {"-num_units", "2"},
       9,
       "PKG001=A/a1,A/a2",
       "Not able to queue TDVD:  PKG002. Media only 0.00% full."},
  };
  // TPACK's split size equals its medium, so D with 30.997 blocks of files may be divided. With
  // packing, x1 and x3 fill 12.999 + 4.999 + 2 = 19.998 blocks and x2 goes alone at 14.999, or
  // 71.43%. Without packing the first unit ends at x2, and x2 and x3 share the second at 19.998,
  // or 95.23%.
  sql("insert into brel..mediaTypes values ('TPACK', 1024, 0, 1, 20, 20, 50, 'split test')");
  for (const Case& c : cases) {
    // Both tables are emptied for each case; a unit left from the case before would push the names
    // on from PKG001.
    sql("delete from brel..media_files");
    sql("delete from brel..media_units");
    // The label is more than a name here: a case whose label begins with "packing" runs on TPACK,
    // any other on TDVD.
    sql(std::string("update brel..media set media_type = '") +
        (c.label.find("packing") == 0 ? "TPACK" : "TDVD") + "'");
    for (const Seeded& f : c.files) seed(f.name, f.size);
    std::vector<std::string> args = {"-i", "42"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun r = varnock(args);
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.output;
    EXPECT_EQ(units(), c.units) << c.label;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.label << "\n" << r.output;
    // Nothing of a refused unit is stored, and no unit stays half built.
    EXPECT_EQ(row("select count(*) from brel..media_units where status != 'Q'"), "0") << c.label;
    EXPECT_EQ(row("select count(*) from brel..media_actions"), "0") << c.label;
  }
}

// The number goes on from the last unit's, keeping the padding of the format. A format without
// exactly one integer conversion ends in -9, which the shell sees as 256 - 9 = 247.
TEST_F(Varnock, UnitNamesFromTheFormat) {
  struct Case {
    std::string format;
    std::string existing;
    int status;
    std::string unit;
  };
  const Case cases[] = {
      {"ABC%.3d", "ABC007", 0, "ABC008"},
      {"ABC%.3d", "", 0, "ABC001"},
      {"V%04d.x", "V0099.x", 0, "V0100.x"},
      {"ABC", "", 247, ""},
      {"ABC%s", "", 247, ""},
  };
  for (const Case& c : cases) {
    sql("delete from brel..media_files");
    sql("delete from brel..media_units");
    sql("update brel..media set unit_name_format = '" + c.format + "'");
    // The existing unit gets no files, so units() leaves it out and the new unit comes first in
    // the text.
    if (!c.existing.empty()) unit(c.existing, 'Q');
    // 16384 bytes and two directories make 18.999 of 20.999 blocks, so this one file fills a unit
    // without -force.
    seed("A/a1", 16384);
    ToolRun r = varnock({"-i", "42"});
    EXPECT_EQ(r.status, c.status) << c.format << r.output;
    if (c.status == 0) {
      EXPECT_EQ(units().substr(0, units().find(' ')),
                (c.existing.empty() ? "" : "") + c.unit + "=A/a1")
          << c.format;
    } else {
      EXPECT_NE(r.output.find("Error: Bad format string: " + c.format), std::string::npos)
          << r.output;
    }
  }
}

// PKG009 with a blank status is what a run leaves when it breaks off between storing the unit and
// marking it queued.
TEST_F(Varnock, InterruptedUnitIsUndoneFirst) {
  unit("PKG009", ' ');
  seed("A/a1", 8192, "PKG009");
  seed("A/a2", 8192);
  ToolRun r = varnock({"-i", "42"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(row("select count(*) from brel..media_units where media_unit_name = 'PKG009'"), "0");
  // Both files are together again, so a1 was released before the selection. The name PKG001 shows
  // that the numbering found no unit left.
  EXPECT_EQ(units(), "PKG001=A/a1,A/a2");
}

// Three rollbacks in a row on the same tables: two of five units, then more than are left, then
// none.
TEST_F(Varnock, RollBackTheGreatestUnitsFirst) {
  sql("update brel..media set unit_name_format = 'ABC%.3d'");
  for (int i = 1; i <= 5; ++i) {
    std::string name = "ABC00" + std::to_string(i);
    unit(name, 'Q');
    seed("P/f" + std::to_string(i), 100, name);
  }
  // The read-me is put both in the stage and in the table, as a run with -content leaves it,
  // because the rollback has to remove it from both.
  std::string readme = stageFile("ABC005_README.txt", "x\n");
  sql("insert into brel..media_files values ('ABC005_README.txt', 'ABC005_README.txt', 42, "
      "'ABC005', getdate(), '', 'N', 2, 2, 'R')");
  ToolRun r = varnock({"-i", "42", "-rollback", "-num_units", "2"});
  EXPECT_EQ(r.status, 0) << r.output;
  size_t five = r.output.find("Beginning rollback of queuing TDVD: ABC005.");
  size_t four = r.output.find("Beginning rollback of queuing TDVD: ABC004.");
  ASSERT_NE(five, std::string::npos) << r.output;
  ASSERT_NE(four, std::string::npos) << r.output;
  // The order matters beyond the final state: the greatest unit has to be undone first.
  EXPECT_LT(five, four);
  EXPECT_NE(r.output.find("Rollback of queuing TDVD: ABC004 complete."), std::string::npos);
  EXPECT_EQ(units(), "ABC001=P/f1 ABC002=P/f2 ABC003=P/f3");
  // The data files are free again, with a null unit name, and their rows are kept. The read-me's
  // row would show up here if it had only been released.
  EXPECT_EQ(rows("select filename from brel..media_files where media_unit_name = null order by "
                 "filename"),
            (std::vector<std::string>{"P/f4", "P/f5"}));
  EXPECT_NE(access(readme.c_str(), F_OK), 0);

  // Asking for five with three left is no error: the three are rolled back after a warning.
  r = varnock({"-i", "42", "-rollback", "-num_units", "5"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("There are only 3 units that can be rolled back."), std::string::npos);
  // No unit is left now, and -14 comes out of the process as 256 - 14 = 242.
  r = varnock({"-i", "42", "-rollback"});
  EXPECT_EQ(r.status, 242) << r.output;
  EXPECT_NE(r.output.find("Error: There are no units to roll back."), std::string::npos);
}

// Each file fails the check against the stage in its own way. With nothing left to queue, the run
// still ends with 0.
TEST_F(Varnock, FilesMissingOrChangedInTheStage) {
  seed("A/a1", 8192);
  seed("A/a2", 8192);
  unlink((stage() + "/A/a1").c_str());
  // Seven bytes now stand against the 8192 in the table.
  testsupport::writeFile(stage() + "/A/a2", "changed");
  ToolRun r = varnock({"-i", "42"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Error: Actual file size does not match database entry for file\n\t" +
                          stage() + "/A/a2."),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("No db media files available to queue for media ID : 42."),
            std::string::npos);
  // The missing file is marked U and the one with the wrong size E, so neither is left as an 'R'
  // row.
  EXPECT_EQ(rows("select filename, status from brel..media_files order by filename"),
            (std::vector<std::string>{"A/a1\tU", "A/a2\tE"}));
}

// A bad command line ends in -19, seen as 237, and bad options in the database in -6, seen as 250.
// Help and version leave with the quit status 9.
TEST_F(Varnock, OptionsAsATable) {
  struct Case {
    std::string dbOptions;
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  // No files are seeded for these cases, so the last one, where the two sources merely conflict,
  // ends with 0 after its warning.
  const Case cases[] = {
      {"", {}, 237, "Error: Command line usage error.\nUsage: Varnock -i <media ID> [options]"},
      {"", {"-i", "42", "-pack", "maybe"}, 237, "Error: Command line usage error."},
      {"", {"-i", "42", "-num_units", "0"}, 237, "Error: Command line usage error."},
      {"", {"-i", "42", "-V"}, 9, "Varnock version 3.2\nMedia queueing"},
      {"", {"-help"}, 9, "      [-V]                   - Print version and exit."},
      {"-force",
       {"-i", "42"},
       250,
       "Error: Database argument usage error: -force.\nUsage: [options]"},
      {"-pack N",
       {"-i", "42", "-pack", "Y"},
       0,
       "Warning: Command-line arguments and database arguments conflict.\n         command "
       "line:  -i 42 -pack Y\n         database:      -pack N"},
  };
  for (const Case& c : cases) {
    // At most one options row exists at a time, and the row of the last case stays for the run
    // after the loop.
    sql("delete from brel..media_options");
    if (!c.dbOptions.empty()) {
      sql("insert into brel..media_options values (42, 'Varnock', '" + c.dbOptions + "')");
    }
    ToolRun r = varnock(c.args);
    EXPECT_EQ(r.status, c.status) << c.dbOptions << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.dbOptions << r.output;
  }
  // The command line's packing held: the unit took the small file after the big one.
  sql("update brel..media set media_type = 'TPACK'");
  sql("insert into brel..mediaTypes values ('TPACK', 1024, 0, 1, 20, 20, 50, 'split test')");
  seed("D/x1", 12288);
  seed("D/x2", 12288);
  seed("D/x3", 4096);
  // The row with -pack N is still in the table. Had it won, the result would be x1 alone and then
  // x2 with x3.
  ToolRun r = varnock({"-i", "42", "-pack", "Y"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(units(), "PKG001=D/x1,D/x3 PKG002=D/x2");
}

// A process already at work on the same request, Varnock or Olgrane, blocks the run with -15, seen
// as 241.
TEST_F(Varnock, SingleInstanceAsATable) {
  struct Case {
    std::string holder;
    int status;
  };
  // The last two are near misses: 421 begins with 42, and 4 is the beginning of 42, so a
  // comparison of only part of the name would refuse them wrongly.
  const Case cases[] = {
      {"mq42", 241},
      {"mi42-" + letters("brel.42."), 241},
      // Olgrane on request 421 and a queueing of request 4 are other requests.
      {"mi421-" + letters("brel.421."), 0},
      {"mq4", 0},
  };
  for (const Case& c : cases) {
    sql("delete from brel..media_units");
    sql("delete from brel..media_files");
    // The file is large enough to fill a unit by itself, so a run that is let through ends with 0
    // and not with the quit status.
    seed("A/a1", 16384);
    auto held = holder(c.holder);
    ToolRun r = varnock({"-i", "42"});
    EXPECT_EQ(r.status, c.status) << c.holder << r.output;
    if (c.status != 0) {
      EXPECT_NE(r.output.find("Error: Varnock or Olgrane already running.\nOnly one is permitted "
                              "per media ID."),
                std::string::npos)
          << r.output;
    }
    // The holder has to be gone before the next case, where it would still block request 42. The
    // checks above do not leave the loop on failure, so this line is reached.
    held->stop();
  }
}

TEST_F(Varnock, SignalEndsTheRunWithStatusZero) {
  // The log is a pipe nobody reads: the run waits in its initialisation.
  ASSERT_EQ(mkfifo(work_.file("Varnock.42.log").c_str(), 0600), 0);
  testsupport::ChildProcess::Options o;
  o.outputPath = work_.file("out.txt");
  // The child runs in the directory of the pipe, so the log it opens by name is the pipe.
  o.workingDirectory = work_.path();
  testsupport::ChildProcess child({VARNOCK_BIN, "-i", "42"}, o);
  // Sending the signal only once the process sleeps in the open call fixes the point at which it
  // arrives; a signal sent at once could come before the program is ready to handle it.
  ASSERT_TRUE(testsupport::waitFor([&] {
    std::string stat = testsupport::readFile("/proc/" + std::to_string(child.pid()) + "/wchan");
    // Blocked in opening the pipe until a reader comes.
    return stat.find("wait_for_partner") != std::string::npos;
  }));
  kill(child.pid(), SIGTERM);
  // Status 0 tells the program's own handling from the default action of SIGTERM, which would end
  // the process by signal without the message checked below.
  EXPECT_EQ(child.wait(), 0);
  EXPECT_NE(testsupport::readFile(o.outputPath).find("Varnock handling signal."),
            std::string::npos);
}

}  // namespace
