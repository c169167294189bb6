// Instrument tables described in obs_tables and obs_columns.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "LumbrelFixture.h"

namespace {

using namespace lumbreltest;

// Checks that tables described in the database get a row from a frame's header without the program
// knowing their columns beforehand. SetUp creates the tables, describe registers columns with a
// type and a keyword, and ingest then fills them. Results are read from the tables, while the
// journal gives the order and the session of the statements. Descriptions must be in place before
// ingest, since each run is a new process that reads them itself.
class LumbrelInstrumentTableTest : public LumbrelFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because it writes the credentials and creates the directories
    // that ingest needs.
    LumbrelFixture::SetUp();
    query(
        "create table observations..kwc_a (dp_id varchar(45) not null, exptime float null, "
        "object varchar(30) null, ndit int null, dit int null, fobj int null, "
        "shutter varchar(1) null, chip varchar(30) null)");
    // The unique index is what makes a second row for the same frame fail; kwc_b has none.
    query("create unique index kwc_a_id on observations..kwc_a (dp_id)");
    query("create table observations..kwc_b (dp_id varchar(45) not null, missing int null)");
  }
  // Each entry of columns holds the column name, the described type and the header keyword, in
  // this order. The described type may differ from the real one: ndit is an int column described
  // as float.
  void describe(const std::string& table, const std::string& instrument,
                const std::vector<std::vector<std::string>>& columns) {
    query("insert into observations..obs_tables values ('" + table + "', '" + instrument + "')");
    for (const auto& c : columns)
      query("insert into observations..obs_columns values ('" + table + "', '" + c[0] + "', '" +
            c[1] + "', '" + c[2] + "')");
  }
  size_t journalPosition(const std::string& part) const {
    const auto entries = db_.journal();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].kind == "batch" && entries[i].text.find(part) != std::string::npos) return i;
    // As the largest size_t, a missing statement compares as later than any found one.
    return std::string::npos;
  }
  int journalSession(const std::string& part) const {
    const size_t i = journalPosition(part);
    return i == std::string::npos ? -1 : db_.journal()[i].spid;
  }
};

// Values are chosen to fit or clash with the described types: DIT 1.5 can't go into an int, and
// OBJECT is no number. No card has the name HIERARCH ZEB DET CHIP1 ID, so chip can be filled just
// from the alias HIERARCH ZEB DET NAME.
const std::vector<Card> CARDS = {
    str("INSTRUME", "KWC"),
    num("EXPTIME", 30.5),
    str("OBJECT", "NGC 1234"),
    integer("HIERARCH ZEB DET NDIT", 4),
    num("HIERARCH ZEB DET DIT", 1.5),
    logical("HIERARCH ZEB DET SHUT", true),
    str("HIERARCH ZEB DET NAME", "CCD-7"),
};

TEST_F(LumbrelInstrumentTableTest, OneRowPerDescribedTableWithFittingValues) {
  describe("kwc_a", "KWC",
           {{"exptime", "float", "EXPTIME"},
            {"object", "varchar", "OBJECT"},
            {"ndit", "float", "HIERARCH ZEB DET NDIT"},
            {"dit", "int", "HIERARCH ZEB DET DIT"},
            {"fobj", "int", "OBJECT"},
            {"shutter", "varchar", "HIERARCH ZEB DET SHUT"},
            // Present only under its alias.
            {"chip", "varchar", "HIERARCH ZEB DET CHIP1 ID"}});
  describe("kwc_b", "KWC", {{"missing", "int", "HIERARCH ZEB NOT THERE"}});
  describe("data_products", "KWC", {{"object", "varchar", "OBJECT"}});
  describe("kwc_c", "FELN", {{"x", "int", "EXPTIME"}});
  // This name and the next would break or extend the SQL text if they were pasted into a
  // statement, so they must be skipped by name.
  describe("bad name", "KWC", {{"x", "int", "EXPTIME"}});
  describe("kwc_b;drop", "KWC", {{"x", "int", "EXPTIME"}});
  ingest(frame("KWC.2007-03-04T03:00:00.000.fits", CARDS));

  // Values that clash with their type become NULL while the rest of the row is still written, so
  // one bad keyword doesn't cost the frame its row.
  EXPECT_EQ(std::vector<std::string>({"KWC.2007-03-04T03:00:00.000\t30.5\tNGC 1234\t4\tNULL\t"
                                      "NULL\tT\tCCD-7"}),
            query("select dp_id, exptime, object, ndit, isnull(convert(varchar, dit), 'NULL'), "
                  "isnull(convert(varchar, fobj), 'NULL'), shutter, chip from observations..kwc_a"))
      << log_;
  // A table whose keywords are all absent still gets a row, with just dp_id filled.
  EXPECT_EQ(
      std::vector<std::string>({"KWC.2007-03-04T03:00:00.000\tNULL"}),
      query("select dp_id, isnull(convert(varchar, missing), 'NULL') from observations..kwc_b"));
  // The integer for a float column goes in as integer text.
  EXPECT_EQ(0u, journalCount("4.000000"));
  // Counted before the second ingestion below, because the journal keeps growing over both runs.
  // It also guards the order check that follows, which would pass if the statement for kwc_a were
  // missing.
  EXPECT_EQ(1u, journalCount("INSERT INTO kwc_a"));
  // The list holds the descriptions in the reverse order of the query.
  EXPECT_LT(journalPosition("INSERT INTO kwc_b"), journalPosition("INSERT INTO kwc_a"));
  EXPECT_EQ(0u, journalCount("INSERT INTO data_products"));
  // The descriptions are read on the session that writes the rows: one login a run.
  EXPECT_NE(-1, journalSession("FROM obs_tables"));
  EXPECT_EQ(journalSession("FROM obs_tables"), journalSession("FROM obs_columns"));
  EXPECT_EQ(journalSession("FROM obs_tables"), journalSession("INSERT INTO kwc_a"));
  EXPECT_EQ(0u, journalCount("INSERT INTO kwc_c"));
  EXPECT_TRUE(
      logHas("frame KWC.2007-03-04T03:00:00.000.fits: not ingesting double value of "
             "keyword HIERARCH ZEB DET DIT because not compatible with DB type"))
      << log_;
  EXPECT_TRUE(logHas("not ingesting string value of keyword OBJECT because not compatible"))
      << log_;
  EXPECT_TRUE(logHas("table name bad name of obs_tables is not a plain name, skipped")) << log_;
  EXPECT_TRUE(logHas("table name kwc_b;drop of obs_tables is not a plain name, skipped")) << log_;
  EXPECT_TRUE(
      logHas("Lumbrel-wshost: frame KWC.2007-03-04T03:00:00.000.fits inserted in kwc_a table"));

  ingest(frame("KWC.2007-03-04T03:00:00.000.fits", CARDS));
  EXPECT_TRUE(
      logHas("[WARNING] Lumbrel-wshost: frame KWC.2007-03-04T03:00:00.000.fits not "
             "inserted in kwc_a table"))
      << log_;
}

TEST_F(LumbrelInstrumentTableTest, AnUnsupportedTypeStopsTheLoading) {
  // The table has to exist, so that its lack of rows comes from the stopped loading and not from a
  // failed insert.
  query("create table observations..kwc_c (dp_id varchar(45) not null, x float null)");
  describe("kwc_a", "KWC", {{"exptime", "float", "EXPTIME"}});
  describe("kwc_b", "KWC", {{"missing", "bit", "EXPTIME"}});
  describe("kwc_c", "KWC", {{"x", "float", "EXPTIME"}});
  ingest(frame("KWC.2007-03-04T03:00:01.000.fits", CARDS));
  EXPECT_TRUE(logHas("Lumbrel-wshost: can't initialize IST. Unsupported column type bit")) << log_;
  // Loaded before the bad description: kept; after it: never loaded.
  EXPECT_EQ(1u, query("select dp_id from observations..kwc_a").size());
  EXPECT_TRUE(query("select dp_id from observations..kwc_b").empty());
  EXPECT_TRUE(query("select dp_id from observations..kwc_c").empty());
  // The failed description costs the frame its later instrument tables but not its main row.
  EXPECT_EQ(1u, query("select dp_id from observations..data_products").size());
}

TEST_F(LumbrelInstrumentTableTest, AFrameWithoutInstrumentIsReported) {
  describe("kwc_a", "KWC", {{"exptime", "float", "EXPTIME"}});
  // The frame has no INSTRUME card, so neither the instrument tables nor the keyword selection can
  // be looked up. Both are reported, and the run still ends with status 0.
  ingest(frame("KWC.2007-03-04T03:00:02.000.fits", {num("EXPTIME", 1.0)}));
  EXPECT_TRUE(
      logHas("[WARNING] Lumbrel-wshost: can't ingest instrument specific keywords for "
             "frame KWC.2007-03-04T03:00:02.000.fits (unknown instrument)"))
      << log_;
  EXPECT_TRUE(logHas("can't ingest dp_keywords for frame KWC.2007-03-04T03:00:02.000.fits"))
      << log_;
}

}  // namespace
