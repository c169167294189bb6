// Ambient parameter files into the seeing and meteo tables of their site.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "LumbrelFixture.h"

namespace {

using namespace lumbreltest;

// Writes small parameter files into the night directory, runs one ingestion for each and reads the
// ambient tables back. The table-driven test checks scaling, capping, rounding and the choice of
// table. The other two cover a foreign type, a repeated file, a file that can't be parsed and a
// bad date. The database lives as long as one test, while log_ is replaced by each ingest call, so
// log checks must follow the run they concern.
class LumbrelAmbientFileTest : public LumbrelFixture {
 protected:
  // The keywords are pasted in as they come: each must end in ";\n", or PAF.HDR.END would run on
  // in the same line.
  std::string paf(const std::string& name, const std::string& keywords,
                  const std::string& type = "Ambient Data") {
    const std::string path = night_ + "/" + name;
    testsupport::writeFile(path, "PAF.HDR.START;\nPAF.TYPE \"" + type + "\";\n# measured\n" +
                                     keywords + "PAF.HDR.END;\n");
    return path;
  }
  // Reads the whole table without a condition or an order, so the caller must make sure that it
  // holds just the rows of the case.
  std::vector<std::string> all(const std::string& table, const std::string& columns) {
    return query("select " + columns + " from ambient.." + table);
  }
};

// A null airmass is turned into the text NULL, so that the expected row can tell it from a number.
const char* const SEEING = "start_date, fwhm, isnull(convert(varchar, airmass), 'NULL')";
const char* const METEO =
    "start_date, rh1, isnull(convert(varchar, t1), 'NULL'), isnull(convert(varchar, rh2), "
    "'NULL')";

struct AmbientCase {
  const char* what;
  std::string keywords;
  const char* table;
  const char* columns;
  std::vector<std::string> rows;
  const char* warning;  // expected in the log, or null: no warning
};

TEST_F(LumbrelAmbientFileTest, RowsFromTheKeywords) {
  // start_date is expected as negated seconds since 1980-01-01: 2007-03-04 is 9924 days later,
  // 9924 * 86400 = 857433600, hence -857433600. The time 05:06:07.123 adds 18367 whole seconds and
  // gives -857451967.
  const std::string date = "GEN.AMBI.DATE \"2007-03-04\";\n";
  // fwhm and airmass are stored in hundredths: 0.85 gives 85, and the caps 327.67 and 2.54 give
  // 32767 and 254. Humidity is rounded to a whole number, 45.6 to 46.
  const std::vector<AmbientCase> cases = {
      {"FWHM 0.85",
       date + "GEN.AMBI.FWHM 0.85;\n",
       "seeing_velcora",
       SEEING,
       {"-857433600\t85\tNULL"},
       nullptr},
      {"FWHM 400 capped",
       date + "GEN.AMBI.FWHM 400;\n",
       "seeing_velcora",
       SEEING,
       {"-857433600\t32767\tNULL"},
       "[WARNING] value of GEN.AMBI.FWHM = 400.000000 truncated to 327.67"},
      {"FWHM 327.67 not capped",
       date + "GEN.AMBI.FWHM 327.67;\n",
       "seeing_velcora",
       SEEING,
       {"-857433600\t32767\tNULL"},
       nullptr},
      {"airmass 3.1 capped",
       date + "GEN.AMBI.FWHM 1;\nGEN.AMBI.DIMM.AIRMASS 3.1;\n",
       "seeing_velcora",
       SEEING,
       {"-857433600\t100\t254"},
       "[WARNING] value of GEN.AMBI.DIMM.AIRMASS = 3.100000 truncated to 2.54"},
      {"time of day",
       "GEN.AMBI.DATE \"2007-03-04T05:06:07.123\";\nGEN.AMBI.FWHM 1;\n",
       "seeing_velcora",
       SEEING,
       {"-857451967\t100\tNULL"},
       nullptr},
      {"FWHM with TEMP1: seeing only",
       date + "GEN.AMBI.FWHM 0.5;\nGEN.AMBI.TEMP1 12.5;\n",
       "meteo_velcora",
       METEO,
       {},
       nullptr},
      {"RHUM1 alone",
       date + "GEN.AMBI.RHUM1 45.6;\n",
       "meteo_velcora",
       METEO,
       {"-857433600\t46\tNULL\tNULL"},
       nullptr},
      {"FWHM without date",
       "GEN.AMBI.FWHM 0.85;\n",
       "seeing_velcora",
       SEEING,
       {},
       "does not contain any valid data"},
      {"MORVENT site",
       date + "GEN.AMBI.SITE \"ZEB-MORVENT-2\";\nGEN.AMBI.FWHM 0.7;\n",
       "seeing_morvent",
       SEEING,
       {"-857433600\t70\tNULL"},
       nullptr},
  };
  int n = 0;
  for (const AmbientCase& c : cases) {
    // The cases share one database and mostly one date, so rows left by an earlier case would show
    // up in the next comparison.
    query(
        "delete from ambient..seeing_velcora delete from ambient..meteo_velcora "
        "delete from ambient..seeing_morvent");
    ingest(paf("ambient" + std::to_string(n++) + ".paf", c.keywords));
    EXPECT_EQ(c.rows, all(c.table, c.columns)) << c.what << "\n" << log_;
    if (c.warning) {
      EXPECT_TRUE(logHas(c.warning)) << c.what << "\n" << log_;
    } else {
      // Without an expected warning the log must hold none, which proves that 327.67 itself is not
      // treated as capped.
      EXPECT_FALSE(logHas("WARNING")) << c.what << "\n" << log_;
    }
  }
}

TEST_F(LumbrelAmbientFileTest, OtherTypesAreNotIngestedAndADuplicateIsAWarning) {
  // The type differs from the default just in its case, so this also shows that the comparison is
  // case-sensitive.
  ingest(paf("setup.paf", "GEN.AMBI.DATE \"2007-03-04\";\nGEN.AMBI.FWHM 0.85;\n", "ambient data"));
  EXPECT_TRUE(all("seeing_velcora", "fwhm").empty()) << log_;
  EXPECT_FALSE(logHas("ERROR")) << log_;

  const std::string path = paf("dimm.paf", "GEN.AMBI.DATE \"2007-03-04\";\nGEN.AMBI.FWHM 0.85;\n");
  ingest(path);
  EXPECT_TRUE(logHas("Lumbrel-wshost: file dimm.paf inserted into the database")) << log_;
  ingest(path);
  EXPECT_TRUE(
      logHas("[WARNING] Lumbrel-wshost: frame dimm.paf not inserted into the database "
             "because already stored"))
      << log_;
  EXPECT_EQ(1u, all("seeing_velcora", "fwhm").size());
}

TEST_F(LumbrelAmbientFileTest, AnUnreadableFileIsReportedAndABadDateFails) {
  // The missing closing quote makes the file unparsable. ingest still expects exit status 0, so
  // the failure shows in the log alone.
  ingest(paf("broken.paf", "GEN.AMBI.FWHM \"unclosed;\n"));
  EXPECT_TRUE(logHas("broken.paf: can't load PAF file")) << log_;

  ingest(paf("baddate.paf", "GEN.AMBI.DATE \"March 4th\";\nGEN.AMBI.FWHM 0.85;\n"));
  EXPECT_TRUE(logHas("error inserting frame header info baddate.paf into the database")) << log_;
  EXPECT_TRUE(logHas("Frame ingest failed on " + night_ + "/baddate.paf")) << log_;
}

}  // namespace
