// The summary and read-me files of a queued unit, against frames seeded in the
// observations table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Files.h"
#include "MediaToolTest.h"

namespace {

// Cuts as well as fills, so the result has exactly the given width; without the cut, a longer text
// would make the fill count wrap around.
std::string pad(const std::string& text, size_t width) {
  std::string cut = text.substr(0, width);
  return cut + std::string(width - cut.size(), ' ');
}

// The expected line of a frame seeded by frame() with the same id. The two spaces before S1
// enclose the empty grating field, and the exposure time 12.5 appears with two decimals.
std::string frameLine(const std::string& id, const std::string& ra, const std::string& dec) {
  return pad(id, 30) + " " + pad("ORIG-" + id, 30) + " " + pad("SCIENCE", 8) + " " +
         pad("NGC 1300", 8) + " " + pad("060.A-9001", 13) + " " + pad(ra, 11) + " " + pad(dec, 11) +
         " 12.50 " + pad("INSTR", 6) + " " + pad("IMG", 12) + " F1 G1  S1\n";
}

const std::string TITLE =
    "ZEB - Zenith Extragalactic Bureau\n===================================\n\n";
const std::string HEADER =
    "Archive-ID                     Frame-ID                       Type     Object   Prog-ID    "
    "   RA          DEC         Exptime  Ins-ID Ins-Mode     Ins-Setup";

// Seeds a file and its frame separately, so that a test can leave either the frame row or its
// coordinates out.
class VarnockContent : public MediaToolTest {
 protected:
  // Ten bytes go to the stage and 10 into both size columns, so the row agrees with the file on
  // disk.
  void seed(const std::string& name) {
    stageFile(name, "0123456789");
    std::string base = name.substr(name.rfind('/') + 1);
    // The id ends at the first dot: PROG1/2026-01-01/SCIENCE/fr1.fits gets fr1, the id under which
    // frame() stores its row.
    base = base.substr(0, base.find('.'));
    sql("insert into brel..media_files values ('" + base + "', '" + name +
        "', 42, null, getdate(), '', ' ', 10, 10, 'R')");
  }
  // The coordinates are put into the statement unquoted, as whole numbers of milliarcseconds.
  void frame(const std::string& id, const std::string& ra, const std::string& dec) {
    sql("insert into observations..data_products (dp_id, ins_id, prog_id, dp_cat, exptime, ra, "
        "dec, object, ins_mode, obs_name, origfile, filter_path, gris_path, grat_path, slit_path) "
        "values ('" +
        id + "', 'INSTR', '060.A-9001', 'SCIENCE', 12.5, " + ra + ", " + dec +
        ", 'NGC 1300', 'IMG', 'obs', 'ORIG-" + id + "', 'F1', 'G1', '', 'S1')");
  }
};

// The paths cover the groups of the two texts: additional files, two programmes, a programme with
// two nights, and products beside frames in one night.
TEST_F(VarnockContent, SummaryAndReadMeOfAUnit) {
  seed("ADDITIONAL/notes.txt");
  seed("PROG1/2026-01-01/SCIENCE/fr1.fits");
  seed("PROG1/2026-01-02/PROD/red1.fits");
  seed("PROG1/2026-01-02/SCIENCE/fr2.fits");
  seed("PROG2/2026-01-03/CALIB/fr3.fits");
  seed("PROG2/2026-01-03/CALIB/fr4.fits");  // no frame row: left out
  // Right ascension in hours (divided by 15), declination in degrees; the unread
  // value is an empty field.
  frame("fr1", "27000000", "-1800000");
  frame("fr2", "-2147483648", "1800000");
  frame("fr3", "-27000000", "-2147483648");
  ToolRun r = run(VARNOCK_BIN, {"-i", "42", "-content", "-force"});
  ASSERT_EQ(r.status, 0) << r.output;

  // Additional files and products are listed by id and file name only, frames with their full
  // columns. The table heading comes once per programme, the night's heading before its files. fr4
  // must not appear, although its file is in the unit.
  std::string summary =
      TITLE + "This CD contains the following data products:\n\n\n" + "Additional Files\n" +
      pad("notes", 50) + " " + pad("notes.txt", 50) + "\n" + "\nProgramme PROG1\n" + "\n" + HEADER +
      "\n" + std::string(173, '-') + "\n" + "\nNight:2026-01-01\n\n" +
      frameLine("fr1", "00:30:0.0", "-0:30:0.0") + "\nNight:2026-01-02\n\n" + pad("red1", 50) +
      " " + pad("red1.fits", 50) + "\n" + frameLine("fr2", "", "00:30:0.0") +
      "\nProgramme PROG2\n" + "\n" + HEADER + "\n" + std::string(173, '-') + "\n" +
      "\nNight:2026-01-03\n\n" + frameLine("fr3", "-0:30:0.0", "");
  EXPECT_EQ(testsupport::readFile(stage() + "/PKG001_DP-SUMMARY.txt"), summary);

  // A programme is named beside its first night only; a further night is indented by the 13
  // columns of the name and one space.
  std::string readme = TITLE +
                       "This CD contains FITS image files belonging to the following\n"
                       "observing programmes:\n\n"
                       "ProgId        Nights\n"
                       "-------------------------\n"
                       "Additional Files\n"
                       "\nPROG1         2026-01-01\n" +
                       std::string(13, ' ') + " 2026-01-02\n" + "\nPROG2         2026-01-03\n";
  EXPECT_EQ(testsupport::readFile(stage() + "/PKG001_README.txt"), readme);

  // Both are files of the unit, registered with their sizes.
  EXPECT_EQ(rows("select file_id, filesize, uncomp_filesize, compression_flag, status from "
                 "brel..media_files where media_unit_name = 'PKG001' and file_id like 'PKG%' "
                 "order by file_id"),
            (std::vector<std::string>{"PKG001_DP-SUMMARY.txt\t" + std::to_string(summary.size()) +
                                          "\t" + std::to_string(summary.size()) + "\tN\tR",
                                      "PKG001_README.txt\t" + std::to_string(readme.size()) + "\t" +
                                          std::to_string(readme.size()) + "\tN\tR"}));
  // The content is written before the unit's status turns to 'Q', so this also shows that the run
  // went on afterwards.
  EXPECT_EQ(row("select status from brel..media_units where media_unit_name = 'PKG001'"), "Q");
}

// writeContent returns nothing, so a summary that fails can stop neither the read-me nor the
// queueing.
TEST_F(VarnockContent, AnUnwritableSummaryIsReportedAndTheUnitQueued) {
  seed("ADDITIONAL/notes.txt");
  // A directory in the summary's place: it cannot be opened for writing.
  mkdir((stage() + "/PKG001_DP-SUMMARY.txt").c_str(), 0755);
  // One file of ten bytes and two directories come to about 3 of 21 blocks, below the threshold,
  // so the unit needs -force.
  ToolRun r = run(VARNOCK_BIN, {"-i", "42", "-content", "-force"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(stage() + "/PKG001_DP-SUMMARY.txt"), std::string::npos) << r.output;
  EXPECT_EQ(row("select status from brel..media_units where media_unit_name = 'PKG001'"), "Q");
  // The summary that could not be written has no row either, while the read-me is registered
  // beside the data file.
  EXPECT_EQ(rows("select file_id from brel..media_files where media_unit_name = 'PKG001' order "
                 "by file_id"),
            (std::vector<std::string>{"PKG001_README.txt", "notes"}));
}

}  // namespace
