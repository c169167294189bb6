// The three observing-conditions lookups over seeded rows: constraint sets, mean
// seeing and the night log.
#include <gtest/gtest.h>

#include "ARSystemService.h"
#include "AmbientService.h"
#include "DaDbTest.h"
#include "ObRep2Service.h"
#include "SeeingDAOSyb.h"

namespace {

using testsupport::DbrcHome;
using testsupport::LogCapture;

// Seeds the tables of three services and calls each one as a client would. The constraint and
// night log services mostly find their login by alias in the file written by SetUp, while
// ambient() passes the login directly.
class ObservingConditionsDbTest : public testsupport::DbSuite {
 protected:
  void SetUp() override {
    // The server lives as long as the suite, so rows of an earlier test would still be there and
    // spoil counts and means.
    for (const char* table :
         {"obrep2..constraint_sets", "obrep2..obs_blocks", "ambient..seeing_velcora",
          "ambient..seeing_morvent", "nightlog..VELC2_NightObs"}) {
      db().query(std::string("delete from ") + table);
    }
    home_.writeDbrc(db().serverName() + " obrep2 " + db().user() + " " +
                    DbrcHome::encipher(db().password()) + " obrep\n" + db().serverName() +
                    " nightlog " + db().user() + " " + DbrcHome::encipher(db().password()) +
                    " nightlog\n");
  }

  // The seeing is SQL text, so that a test can also store NULL.
  static void constraintSet(int csId, const std::string& seeing) {
    db().query(
        "insert into obrep2..constraint_sets (cs_id, user_id, item_name, item_description, "
        "seeing, sky_transparency, airmass, fli, moon_distance, local_storage_id, "
        "strehl_ratio, baseline_id) values (" +
        std::to_string(csId) + ", 7, 'cs', 'a set', " + seeing +
        ", 'CLEAR', 1.5, 0.25, 30, 'LS1', 0.4, 9)");
  }
  static void obsBlock(int obId, int csId) {
    db().query("insert into obrep2..obs_blocks (ob_id, cs_id) values (" + std::to_string(obId) +
               ", " + std::to_string(csId) + ")");
  }
  // A seeing row `offset` seconds after MJD `mjd`.
  static void seeing(const char* table, double mjd, int offset, const std::string& fwhm) {
    // Start dates are stored as negated seconds since 1980, so a later row has a smaller number.
    // For MJD 44239.5, which is 43200 s into 1980, an offset of 10 is stored as -43210.
    const long long stored = -(SeeingDAOSyb::secondsSince1980(mjd) + offset);
    db().query(std::string("insert into ") + table + " (start_date, interval, fwhm) values (" +
               std::to_string(stored) + ", 60, " + fwhm + ")");
  }
  // The sky text is fixed, so two rows with the same block and request differ in their
  // transparency or not at all.
  static void nightRow(const std::string& obId, const std::string& request, int transparency) {
    db().query(
        "insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, "
        "Transparency) values ('" +
        request + "', '" + obId + "', 'PHOTOMETRIC', " + std::to_string(transparency) + ")");
  }
  AmbientService ambient(AmbientService::ObservationSite site = AmbientService::VELCORA) {
    return AmbientService(db().serverName(), db().user(), db().password(), "ambient", site);
  }

  DbrcHome home_;
};

TEST_F(ObservingConditionsDbTest, ConstraintSetOfABlock) {
  constraintSet(1, "0.8");
  constraintSet(2, "NULL");
  // Block 200 has one set, 300 has one with NULL seeing, 400 has two, and 500 points to set 99,
  // which doesn't exist.
  obsBlock(200, 1);
  obsBlock(300, 2);
  obsBlock(400, 1);
  obsBlock(400, 2);
  obsBlock(500, 99);
  ObRep2Service service("obrep");

  std::vector<ConstraintSet> sets;
  // Set after the service is built, so the comparison below sees what the lookup itself sends:
  // exactly one batch.
  const size_t mark = journalMark();
  EXPECT_EQ(1, service.findConstraintSetByObsId(200, sets));
  const std::string T = "obrep2..constraint_sets";
  EXPECT_EQ(
      std::vector<std::string>{"select " + T + ".cs_id," + T + ".user_id," + T + ".item_name," + T +
                               ".item_description," + T + ".seeing," + T + ".sky_transparency," +
                               T + ".airmass," + T + ".fli," + T + ".moon_distance," + T +
                               ".local_storage_id," + T + ".strehl_ratio," + T +
                               ".baseline_id from obrep2..constraint_sets,obrep2..obs_blocks "
                               "where obrep2..obs_blocks.ob_id=200 AND "
                               "obrep2..obs_blocks.cs_id=obrep2..constraint_sets.cs_id"},
      batchesSince(mark));
  ASSERT_EQ(1u, sets.size());
  const ConstraintSet& s = sets[0];
  EXPECT_EQ(1, s.csId());
  EXPECT_EQ(7, s.userId());
  EXPECT_EQ("cs", s.itemName());
  EXPECT_EQ("a set", s.itemDescription());
  EXPECT_FLOAT_EQ(0.8f, s.seeing());
  EXPECT_EQ("CLEAR", s.skyTransparency());
  EXPECT_FLOAT_EQ(1.5f, s.airMass());
  EXPECT_FLOAT_EQ(0.25f, s.fli());
  EXPECT_EQ(30, s.moonDistance());
  EXPECT_EQ("LS1", s.localStorageId());
  EXPECT_FLOAT_EQ(0.4f, s.strehlRatio());
  EXPECT_EQ(9, s.baselineId());

  sets.clear();
  EXPECT_EQ(1, service.findConstraintSetByObsId(300, sets));
  EXPECT_EQ(0.0f, sets.at(0).seeing()) << "NULL seeing";

  // Block 100 has no row and block 500 no matching set, so the join yields nothing for either.
  // That is 0, not an error, and the entry already in the vector stays.
  for (int none : {100, 500}) {
    std::vector<ConstraintSet> untouched(1);
    EXPECT_EQ(0, service.findConstraintSetByObsId(none, untouched)) << none;
    EXPECT_EQ(1u, untouched.size());
  }

  sets.clear();
  LogCapture log;
  EXPECT_EQ(-1, service.findConstraintSetByObsId(400, sets));
  // Although the call fails, both sets are handed over, so a caller can't take a filled vector as
  // a sign of success.
  EXPECT_EQ(2u, sets.size());
  EXPECT_TRUE(log.has("More than one constraint set associated to 400 obs block")) << log.text();

  const size_t negative = journalMark();
  EXPECT_EQ(0, service.findConstraintSetByObsId(-12, sets));
  ASSERT_EQ(1u, batchesSince(negative).size());
  // A negative id is not refused beforehand but goes into the statement as it is, and simply
  // matches nothing.
  EXPECT_NE(std::string::npos, batchesSince(negative)[0].find("ob_id=-12 AND"));

  // No credentials line has this alias, so the lookup fails with -1 instead of reporting 0 sets.
  ObRep2Service unknown("noalias");
  EXPECT_EQ(-1, unknown.findConstraintSetByObsId(200, sets));
}

TEST_F(ObservingConditionsDbTest, MeanSeeingOverTheExposure) {
  const double start = 50000.25;
  // Values are stored in hundredths. Of these rows only 80 and 100 count for a 600 s exposure, and
  // their mean of 90 comes back as 0.9.
  seeing("ambient..seeing_velcora", start, 10, "80");
  seeing("ambient..seeing_velcora", start, 200, "100");
  seeing("ambient..seeing_velcora", start, 300, "255");
  seeing("ambient..seeing_velcora", start, 400, "NULL");
  seeing("ambient..seeing_velcora", start, 900, "300");
  double mean = -1;
  EXPECT_EQ(0, ambient().findMeanSeeingByDate(start, 600, mean));
  EXPECT_DOUBLE_EQ(0.9, mean) << "255 and NULL left out, 300 after the exposure";

  // A value the service would not produce by itself, to show that a failed call leaves the
  // caller's variable alone.
  double unchanged = 42;
  LogCapture log;
  // [start + 290 s, start + 410 s] holds the 255 and the NULL row only.
  EXPECT_EQ(-1, ambient().findMeanSeeingByDate(start + 290 / 86400.0, 120, unchanged));
  EXPECT_EQ(42, unchanged);
  EXPECT_TRUE(log.has("no seeings retrieved between")) << log.text();
}

TEST_F(ObservingConditionsDbTest, ShortExposuresAreJudgedOnTheLastTwoMinutes) {
  const double start = 50000.5;
  // The rows lie 60 s before the start and 20 s and 110 s after it, so each window below catches a
  // different selection or tests an edge.
  seeing("ambient..seeing_velcora", start, -60, "50");
  seeing("ambient..seeing_velcora", start, 20, "70");
  seeing("ambient..seeing_velcora", start, 110, "90");
  // Below 120 s the window reaches back to 120 s before the end of the exposure. At 0 s it holds
  // only the 50; at 30 s it holds 50 and 70, mean 0.6; from 119.9 s on it holds 70 and 90, mean
  // 0.8.
  const struct {
    double expTime;
    double mean;
  } cases[] = {
      {0, 0.5},      // [start - 120 s, start]
      {30, 0.6},     // [start - 90 s, start + 30 s]
      {119.9, 0.8},  // [start - 0.1 s, start + 119.9 s]
      {120, 0.8},    // [start, start + 120 s]
      {600, 0.8},    // [start, start + 600 s]
  };
  for (const auto& c : cases) {
    double mean = -1;
    EXPECT_EQ(0, ambient().findMeanSeeingByDate(start, c.expTime, mean)) << c.expTime;
    EXPECT_NEAR(c.mean, mean, 1e-9) << c.expTime;
  }
}

TEST_F(ObservingConditionsDbTest, SeeingWindowStatementAndSites) {
  const size_t mark = journalMark();
  double mean = 0;
  // The table is empty, so the call fails, but the statement has been sent and can be compared.
  // Because times are negated, the end of the window, -43320, has to come first in the between,
  // and the start, -43200, second.
  EXPECT_EQ(-1, ambient().findMeanSeeingByDate(44239.5, 120, mean));
  EXPECT_EQ(std::vector<std::string>{"select start_date,interval,fwhm,ra,dec,airmass,tau,rfl,tet "
                                     "from ambient..seeing_velcora where start_date between "
                                     "-43320 AND -43200 AND fwhm <> 255 AND fwhm IS NOT NULL"},
            batchesSince(mark));

  seeing("ambient..seeing_morvent", 50000.5, 10, "120");
  EXPECT_EQ(0, ambient(AmbientService::MORVENT).findMeanSeeingByDate(50000.5, 60, mean));
  EXPECT_DOUBLE_EQ(1.2, mean);
  // The other site's table holds a row for this time and the default table none, so -1 shows which
  // of them was read.
  EXPECT_EQ(-1, ambient(static_cast<AmbientService::ObservationSite>(7))
                    .findMeanSeeingByDate(50000.5, 60, mean))
      << "any other site reads the first site's table";

  seeing("ambient..seeing_velcora", 50000.5, 10, "90");
  // This alias names the database obrep2, yet the seeing is found: the table is looked up in
  // ambient whatever the credentials line says.
  AmbientService byAlias("obrep", AmbientService::VELCORA);
  EXPECT_EQ(0, byAlias.findMeanSeeingByDate(50000.5, 60, mean));
  EXPECT_DOUBLE_EQ(0.9, mean);
}

TEST_F(ObservingConditionsDbTest, NightLogTransparencyOfABlock) {
  // Block 200 has one record, 300 the same record twice, and 400 two records that differ in
  // transparency.
  nightRow("200", "R1", 1);
  nightRow("300", "R2", 0);
  nightRow("300", "R2", 0);
  nightRow("400", "R3", 0);
  nightRow("400", "R3", 2);
  ARSystemService service("nightlog");

  std::vector<Velc2NightObs> records;
  const size_t mark = journalMark();
  EXPECT_EQ(1, service.findVelc2NightObsByObsId(200, records));
  EXPECT_EQ(std::vector<std::string>{"select distinct Request_ID,Sky_Transparency,Transparency "
                                     "from nightlog..VELC2_NightObs where OB_ID='200'"},
            batchesSince(mark));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("R1", records[0].requestId());
  // The block id is not among the selected columns, so it must be filled in from the argument of
  // the call.
  EXPECT_EQ("200", records[0].obId());
  EXPECT_EQ("PHOTOMETRIC", records[0].skyTransparency());
  EXPECT_EQ(1, records[0].transparency());

  records.clear();
  EXPECT_EQ(1, service.findVelc2NightObsByObsId(300, records)) << "identical rows count once";

  records.clear();
  LogCapture log;
  // The two rows differ, so distinct keeps both and the answer is ambiguous. As with constraint
  // sets, they are still handed over.
  EXPECT_EQ(-1, service.findVelc2NightObsByObsId(400, records));
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("400", records[1].obId());
  EXPECT_TRUE(log.has("More than one night condition record retrieved for 400")) << log.text();

  std::vector<Velc2NightObs> untouched(1);
  // Clears the message of the failed lookup above, so that the check below sees only the next
  // call: finding no record is reported by 0 alone, without a log entry.
  log.clear();
  EXPECT_EQ(0, service.findVelc2NightObsByObsId(999, untouched));
  EXPECT_EQ(1u, untouched.size());
  EXPECT_FALSE(log.has("ARSystemService")) << log.text();

  // The same record is found with a login passed directly, without the credentials file.
  ARSystemService explicitLogin(db().serverName(), db().user(), db().password(), "nightlog");
  records.clear();
  EXPECT_EQ(1, explicitLogin.findVelc2NightObsByObsId(200, records));

  ARSystemService noDatabase(db().serverName(), db().user(), db().password(), "");
  log.clear();
  EXPECT_EQ(-1, noDatabase.findVelc2NightObsByObsId(200, records)) << "..VELC2_NightObs";
  EXPECT_TRUE(log.has("..VELC2_NightObs where")) << log.text();
}

}  // namespace
