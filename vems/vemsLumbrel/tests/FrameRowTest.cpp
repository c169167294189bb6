// The data_products row of a frame, its disk location and a second delivery.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "LumbrelFixture.h"

namespace {

using namespace lumbreltest;

// Ingests small generated frames and compares selected columns of their data_products row with
// expected text. The table-driven test covers conversions from header cards, and the second test
// covers the mdfiles row and the repeat of a delivery. Cases of the first test share one database,
// so each frame gets its own dp_id, by which its row is found again.
class LumbrelFrameRowTest : public LumbrelFixture {};

// Both dates are formatted down to the second, as yyyy/mm/dd and hh:mm:ss, so a release date that
// is off by hours would show too.
const char* const DATES =
    "convert(varchar(10), exp_start, 111) + ' ' + convert(varchar(8), exp_start, 108), "
    "convert(varchar(10), rel_date, 111) + ' ' + convert(varchar(8), rel_date, 108)";

struct RowCase {
  const char* what;
  std::vector<Card> cards;
  // With 0 the primary header has no image axes; with 2 the fixture writes an image of 4 by 3
  // pixels.
  int naxis;
  const char* columns;
  std::string expected;
};

TEST_F(LumbrelFrameRowTest, ColumnsFromTheHeader) {
  // Coordinates are stored in thousandths of an arc second: 10.5 * 3600 * 1000 = 37800000 and
  // -0.25 gives -900000; without the cards the smallest 32-bit integer stands in. MJD 54163.5 is
  // noon on 2007-03-04. The later release is 365 days on, which is 2008-03-03 because 2008 has a
  // 29 February. Window keywords count just when NAXIS is 0. The light path takes the filter and
  // the slit but leaves out the mirror and the target.
  const std::vector<RowCase> cases = {
      {"no coordinates", {str("INSTRUME", "KWC")}, 0, "ra, dec", "-2147483648\t-2147483648"},
      {"RA 10.5", {num("RA", 10.5), num("DEC", -0.25)}, 0, "ra, dec", "37800000\t-900000"},
      {"CALIB kept",
       {str("HIERARCH ZEB DPR CATG", "CALIB"), num("MJD-OBS", 54163.5)},
       0,
       DATES,
       "2007/03/04 12:00:00\t2007/03/04 12:00:00"},
      {"CALIBRATION cut", {str("HIERARCH ZEB DPR CATG", "CALIBRATION")}, 0, "dp_cat", "CALIB"},
      {"SCIENCE released a year later",
       {str("HIERARCH ZEB DPR CATG", "SCIENCE"), num("MJD-OBS", 54163.5)},
       0,
       DATES,
       "2007/03/04 12:00:00\t2008/03/03 12:00:00"},
      {"ACQUISITION released a year later",
       {str("HIERARCH ZEB DPR CATG", "ACQUISITION"), num("MJD-OBS", 54163.5)},
       0,
       DATES,
       "2007/03/04 12:00:00\t2008/03/03 12:00:00"},
      {"SCIENCEX not released later",
       {str("HIERARCH ZEB DPR CATG", "SCIENCEX"), num("MJD-OBS", 54163.5)},
       0,
       DATES,
       "2007/03/04 12:00:00\t2007/03/04 12:00:00"},
      {"mjd_obs keeps eight decimals",
       {num("MJD-OBS", 54163.12345678)},
       0,
       "convert(varchar(20), convert(numeric(16,8), mjd_obs))",
       "54163.12345678"},
      {"NAXIS 0: window keywords",
       {integer("HIERARCH ZEB DET WIN1 NX", 2048), integer("HIERARCH ZEB DET WIN1 NY", 4096)},
       0,
       "naxis1, naxis2",
       "2048\t4096"},
      {"NAXIS 2", {integer("HIERARCH ZEB DET WIN1 NX", 2048)}, 2, "naxis1, naxis2", "4\t3"},
      {"DIT without NDIT",
       {num("HIERARCH ZEB DET DIT", 1.5)},
       0,
       "isnull(convert(varchar(10), det_dit), 'NULL'), isnull(convert(varchar(10), det_ndit), "
       "'NULL')",
       "NULL\tNULL"},
      {"DIT and NDIT",
       {num("HIERARCH ZEB DET DIT", 1.5), integer("HIERARCH ZEB DET NDIT", 3)},
       0,
       "det_dit, det_ndit",
       "1.5\t3"},
      {"OBS TYPE for dp_type", {str("HIERARCH ZEB OBS TYPE", "FLAT")}, 0, "dp_type", "FLAT"},
      {"light path",
       {str("HIERARCH ZEB INS FILT1 NAME", "B"), str("HIERARCH ZEB INS MIRR1 NAME", "M1"),
        str("HIERARCH ZEB INS TARG NAME", "T"), str("HIERARCH ZEB INS SLIT1 NAME", "S1")},
       0,
       "light_path, filter_path, slit_path, isnull(gris_path, 'NULL'), isnull(grat_path, 'NULL')",
       "FILT1(B);SLIT1(S1);\tB\tS1\tNULL\tNULL"},
      {"two filters",
       {str("HIERARCH ZEB INS FILT1 NAME", "B"), str("HIERARCH ZEB INS FILT2 NAME", "V")},
       0,
       "filter_path",
       "B,V"},
      {"texts with quotes",
       {str("OBJECT", "Barnard's star"), str("TELESCOP", "ZEB-2.2"), str("INSTRUME", "KWC"),
        integer("HIERARCH ZEB OBS ID", 200123)},
       0,
       "object, tel_id, ins_id, ob_id",
       "Barnard's star\tZEB-2.2\tKWC\t200123"},
  };
  int n = 0;
  for (const RowCase& c : cases) {
    // Counting from 10 keeps the seconds at two digits: the sixteen cases run from 10 to 25.
    // Beyond fifty cases the seconds would pass 59 and the name would no longer hold a valid time.
    const std::string id = "KWC.2007-03-04T00:00:" + std::to_string(10 + n++) + ".000";
    ingest(frame(id + ".fits", c.cards, 0, c.naxis), {"-verbose", "1"});
    // The condition on dp_id is needed because rows of the earlier cases stay in the table.
    // Comparing a whole vector also fails when the row is missing or doubled.
    EXPECT_EQ(std::vector<std::string>({c.expected}),
              query(std::string("select ") + c.columns +
                    " from observations..data_products where dp_id = '" + id + "'"))
        << c.what << "\n"
        << log_;
    // This case takes its type from a substitute keyword, and the log must say so. The check
    // depends on the text of the case name, so both must be changed together.
    if (std::string(c.what) == "OBS TYPE for dp_type") {
      EXPECT_TRUE(logHas("read HIERARCH ZEB OBS TYPE in place of HIERARCH ZEB DPR TYPE")) << log_;
    }
  }
  // The quote in the object name must be doubled in the SQL text, or it would end the literal
  // early.
  EXPECT_EQ(1u, journalCount("'Barnard''s star'"));
}

TEST_F(LumbrelFrameRowTest, DiskLocationAndASecondDelivery) {
  const std::string path = frame("KWC.2007-03-04T01:02:03.000.fits", {str("INSTRUME", "KWC")});
  ingest(path);
  EXPECT_TRUE(logHas("frame KWC.2007-03-04T01:02:03.000.fits inserted in data_products table"))
      << log_;
  // A header without data fills one FITS block of 2880 bytes. The file is not compressed, so both
  // sizes are equal.
  EXPECT_EQ(std::vector<std::string>(
                {"2007-03-04/KWC.2007-03-04T01:02:03.000.fits\tKWC.2007-03-04T01:02:03.000\t"
                 "wshost\t2880\t2880\tC\t \tF"}),
            query("select fname, file_id, diskname, fsize, uncomp_fsize, status, compression, "
                  "format from brel..mdfiles"));
  // Taken before the second run to prove that the repeat leaves the stored row untouched, not just
  // that the row count stays at one.
  const auto before = query("select * from observations..data_products");

  ingest(path);
  EXPECT_TRUE(
      logHas("[WARNING] Lumbrel-wshost: frame KWC.2007-03-04T01:02:03.000.fits not "
             "inserted in data_products table because already stored"))
      << log_;
  EXPECT_TRUE(logHas("not inserted in brel..mdfiles table because already stored")) << log_;
  EXPECT_EQ(before, query("select * from observations..data_products"));
  EXPECT_EQ(1u, query("select fname from brel..mdfiles").size());
}

}  // namespace
