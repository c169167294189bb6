// Use case 4 against the stand-in database server: the instrument table, keyword
// resolution into the product statement, the time window, the row limit around the
// product statement and one archive request per product.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "CDCBusinessLogicUC4.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "DbServer.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "RawFrames.h"
#include "ScopedEnv.h"
#include "TempDir.h"

struct CDCBusinessLogicUC4TestAccess {
  // Runs the two steps in the order they depend on: the first gets the references that the second
  // then reads as table, resolved columns and keywords. The keywords come by value, so a step that
  // changes them leaves the caller's table of cases intact. Only the second step's code is
  // returned.
  static t_return_code initAndCreate(CDCBusinessLogicUC4& b, CDCCalibPeriod& period,
                                     const t_expression& product, t_fitskw_value_map kw,
                                     t_expression& statement) {
    t_expression table = "instr_products";
    t_fitskw_tabledescr_map resolved;
    CDCBLFetchValueDescriptor record;
    b.initFilesDescriptorQuery(product, table, resolved, kw, record);
    return b.createFilesDescriptorQuery(period, table, product, kw, resolved, statement);
  }
  static bool connect(CDCBusinessLogicUC4& b) { return b.connectDatabase(); }
};

namespace {

using Access = CDCBusinessLogicUC4TestAccess;

// Julian Day Number of a Gregorian date (Fliegel and Van Flandern 1968); the Julian
// Date of its midnight is 0.5 less.
double mjdOf(int y, int m, int d) {
  // a is 1 for January and February and 0 otherwise, which moves these months to the end of the
  // previous year, so that a leap day falls last. For 2010-05-01: a = 0, yy = 6810, mm = 2, and
  // jdn = 1 + 61 + 2485650 + 1702 - 68 + 17 - 32045 = 2455318. The divisions must stay integer
  // divisions.
  const long a = (14 - m) / 12;
  const long yy = y + 4800 - a;
  const long mm = m + 12 * a - 3;
  const long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  // Continues the example: 2455318 - 0.5 - 2400000.5 = 55317, so 3 May is 55319 and 4 May is
  // 55320.
  return (static_cast<double>(jdn) - 0.5) - 2400000.5;
}

// Six decimals, as in "55317.000000". Statements are compared as text, so this format must match
// the one in the tested code to the character.
std::string f(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

testsupport::DbServer::Options calibOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {ZEL_SOURCE_DIR "/db/calib.sql", ZEL_SOURCE_DIR "/db/archive.sql",
                   ZEL_SOURCE_DIR "/db/kest.sql"};
  return o;
}

// The dates decide which product wins. The clock is set to 2010-05-04, day 55320, so B2 (55310)
// beats B1 (55300), K1 (55305) is the only dark, and L1 (55400) lies in the future and is never
// found, even though its keyword value matches. The column named 'bad;col' is there to be refused
// as a column name.
const char* const CALIB_ROWS =
    "insert into calib..calib_tables values ('data_products', 'INSTR')\n"
    "insert into calib..calib_tables values ('instr_products', 'INSTR')\n"
    "insert into calib..calib_columns values ('det_dit', 'instr_products', 'HIERARCH ZEB DET "
    "DIT')\n"
    "insert into calib..calib_columns values ('ins_mode', 'instr_products', 'HIERARCH ZEB INS "
    "MODE')\n"
    "insert into calib..calib_columns values ('bad;col', 'instr_products', 'HIERARCH ZEB BAD "
    "COL')\n"
    "insert into calib..data_products values ('B1', 'b1.fits', 55300, 'MASTER_BIAS', 'INSTR')\n"
    "insert into calib..data_products values ('B2', 'b2.fits', 55310, 'MASTER_BIAS', 'INSTR')\n"
    "insert into calib..data_products values ('K1', 'k1.fits', 55305, 'MASTER_DARK', 'INSTR')\n"
    "insert into calib..data_products values ('L1', 'l1.fits', 55400, 'MASTER_FLAT', 'INSTR')\n"
    "insert into calib..instr_products values ('B1', 12, 'DARK', 1)\n"
    "insert into calib..instr_products values ('B2', 12, 'FAST', 1)\n"
    "insert into calib..instr_products values ('K1', 5, 'DARK', 1)\n"
    "insert into calib..instr_products values ('L1', 5, 'DARK', 1)\n";

}  // namespace

TEST(MasterCalibration, IsaNumber) {
  RawFrames env;
  // The server and user are made up: neither the constructor nor isaNumber is expected to need a
  // connection.
  CDCBusinessLogicUC4 uc4(env.conf(), "NOSRV", "nobody", "nopw");
  const struct {
    const char* value;
    bool number;
  } cases[] = {{"12", true},   {"1.5e3", true}, {"0x1F", true},   {"-3", true},   {"017", true},
               {".5", true},   {"2.", true},    {"DARK", false},  {"12A", false}, {"", false},
               {"inf", false}, {"nan", false},  {"0x1p3", false}, {" 12", false}, {"1e", false},
               {"12 ", false}, {"-", false},    {"1,5", false}};
  // The whole text must be a number, without blanks around it. strtod alone would accept "inf",
  // "nan", "0x1p3" and " 12", which are refused here. The answer matters because a number goes
  // into the statement bare and anything else in quotes, as KeywordResolution shows.
  for (const auto& c : cases) EXPECT_EQ(c.number, uc4.isaNumber(c.value)) << c.value;
}

// The current time is the upper limit only when neither date is given; a start date alone leaves
// the window open at its end.
TEST(MasterCalibration, TimeWindow) {
  RawFrames env;
  testsupport::ScopedEnv now("TIMESTAMP_NOW", "2010-05-04T00:00:00");
  CDCBusinessLogicUC4 uc4(env.conf(), "NOSRV", "nobody", "nopw");
  const std::string from = f(mjdOf(2010, 5, 1));
  const std::string to = f(mjdOf(2010, 5, 3));
  const struct {
    bool isFrom, isTo;
    std::string expected;
  } cases[] = {
      {false, false, " and dp.mjd_obs<=" + f(mjdOf(2010, 5, 4))},
      {true, false, " and dp.mjd_obs>=" + from},
      {false, true, " and dp.mjd_obs<=" + to},
      {true, true, " and dp.mjd_obs>=" + from + " and dp.mjd_obs<=" + to},
  };
  for (const auto& c : cases) {
    CDCCalibPeriod period;
    // Both date strings are filled in each case, so the two flags alone decide which limits
    // appear.
    period._isfromDateEvaluated = c.isFrom;
    period._fromDateStr = "2010-05-01";
    period._istoDateEvaluated = c.isTo;
    period._toDateStr = "2010-05-03";
    // A non-empty start shows that the condition is appended and the existing statement kept.
    t_expression statement = "x";
    EXPECT_EQ(0, uc4.setTimeConstraint(period, statement));
    EXPECT_EQ("x" + c.expected, statement);
  }
}

TEST(MasterCalibration, MissingInstrumentVariable) {
  RawFrames env;
  // A null value removes the variable. This has to come after RawFrames, so that nothing set up
  // there can put it back.
  testsupport::ScopedEnv unset("MCAL_INSTRUMENT", nullptr);
  StreamsCapture streams;
  EXPECT_THROW(CDCBusinessLogicUC4(env.conf(), "NOSRV", "nobody", "nopw"),
               CZelUtilsExEnvVarUndefined);
  EXPECT_EQ(" - The environment variable MCAL_INSTRUMENT shall be set -\n", streams.err());
}

// Gives each test a freshly seeded server and a clock fixed at midnight of 2010-05-04, the upper
// limit of the windows below.
class MasterCalibrationDb : public ::testing::Test {
 protected:
  void SetUp() override { db_.query(CALIB_ROWS); }

  int batches(const std::string& part) const {
    int n = 0;
    for (const testsupport::JournalEntry& e : db_.journal())
      if (e.kind == "batch" && e.text.find(part) != std::string::npos) ++n;
    return n;
  }
  // Keeps the journal's order, which the row limit check needs to look at the neighbours of a
  // statement.
  std::vector<std::string> batchTexts() const {
    std::vector<std::string> texts;
    for (const testsupport::JournalEntry& e : db_.journal())
      if (e.kind == "batch") texts.push_back(e.text);
    return texts;
  }

  DravelLogFile log_;
  testsupport::ScopedEnv now_{"TIMESTAMP_NOW", "2010-05-04T00:00:00"};
  testsupport::DbServer db_{calibOptions()};
  testsupport::TempDir out_{"mcalout"};
};

// Keyword resolution as a table: the conditions the product statement carries and
// the error line of the keyword that stopped the resolution.
TEST_F(MasterCalibrationDb, KeywordResolution) {
  // Keywords are resolved in key order and the first one that fails ends the resolution, keeping
  // the conditions found so far. AAA.X sorts before DET.DIT, so nothing is kept; ZZZ.X sorts after
  // it, so det_dit=12 stays. The pair AL and L also ends it, but without an error line; in the
  // case with AAA.X the error comes first because AAA.X sorts before AL.
  const struct {
    t_fitskw_value_map keywords;
    std::string conditions;
    std::string error;
  } cases[] = {
      {{{"DET.DIT", "12"}, {"INS.MODE", "DARK"}},
       " and ist.det_dit=12 and ist.ins_mode='DARK'",
       ""},
      {{{"DET.DIT", "0x1F"}, {"INS.MODE", "12A"}},
       " and ist.det_dit=0x1F and ist.ins_mode='12A'",
       ""},
      {{{"DET.DIT", "inf"}}, " and ist.det_dit='inf'", ""},
      {{{"AAA.X", "1"}, {"DET.DIT", "12"}},
       "",
       "FITS key defining data set:AAA.X not a relevant column name"},
      {{{"DET.DIT", "12"}, {"ZZZ.X", "1"}},
       " and ist.det_dit=12",
       "FITS key defining data set:ZZZ.X not a relevant column name"},
      {{{"AL", "L"}, {"DET.DIT", "12"}}, "", ""},
      {{{"AAA.X", "1"}, {"AL", "L"}},
       "",
       "FITS key defining data set:AAA.X not a relevant column name"},
      {{{"BAD.COL", "1"}}, "", "FITS key defining data set:BAD.COL not a relevant column name"},
  };
  RawFrames env;
  CDCBusinessLogicUC4 uc4(env.conf(), db_.serverName(), db_.user(), db_.password());
  ASSERT_TRUE(Access::connect(uc4));
  for (const auto& c : cases) {
    CDCCalibPeriod period;
    t_expression statement;
    std::string err;
    {
      StreamsCapture streams;
      Access::initAndCreate(uc4, period, "MASTER_BIAS", c.keywords, statement);
      err = streams.err();
    }
    // This part, the time limit and the ordering are expected in each case, so a keyword that
    // cannot be resolved shortens the conditions but does not prevent the statement.
    const std::string head =
        "select dp.dp_id,dp.cdbfile,mjd_obs from calib..data_products dp,calib..instr_products "
        "ist where dp.pro_catg ='MASTER_BIAS' and ist.dp_id=dp.dp_id and dp.instrume='INSTR'";
    EXPECT_EQ(
        head + c.conditions + " and dp.mjd_obs<=" + f(mjdOf(2010, 5, 4)) + " order by mjd_obs desc",
        statement);
    EXPECT_EQ(c.error.empty() ? "" : c.error + "\n", err);
  }
  // The lookup uses the full header spelling: DET.DIT gets the prefix HIERARCH ZEB and its dot
  // becomes a blank. The next check makes sure that the dotted form never reaches the server.
  EXPECT_LT(0, batches("cc.keyword='HIERARCH ZEB DET DIT'"));
  EXPECT_EQ(0, batches("HIERARCH ZEB DET.DIT"));
}

TEST_F(MasterCalibrationDb, BlocksGiveOneRequestPerProduct) {
  RawFrames env("127.0.0.1:1",
                "Product to download: MASTER_BIAS\nFITS key defining data set: DET.DIT 12\n"
                "Product to download: MASTER_FLAT\nFITS key defining data set: DET.DIT 5\n"
                "Product to download: MASTER_DARK\nFITS key defining data set: DET.DIT 5\n");
  CDCBusinessLogicUC4 uc4(env.conf(), db_.serverName(), db_.user(), db_.password());
  CDCCalibPeriod period;
  period._completeOutpathStr = out_.path();
  StreamsCapture streams;
  EXPECT_EQ(0, uc4.downloadRawByDate(period));
  // B2 is the newer of the two bias products with det_dit 12. The flat has no product in the
  // window and uses up no request number, so the dark gets dcops2.
  EXPECT_EQ(std::vector<std::string>({"dcops1\tB2", "dcops2\tK1"}),
            db_.query("select reqnum, dataset_name from archive..rt_reqfiles order by reqnum"));
  EXPECT_EQ(std::vector<std::string>({"opshost:" + out_.path(), "opshost:" + out_.path()}),
            db_.query("select destination from archive..rt_requests"));
  EXPECT_NE(std::string::npos,
            streams.out().find("pro_catg MASTER_FLAT not found, No calibration files retrieved "
                               "for that pro_catg\n"));
  // Finding the text at position 0 means that the status file begins with it.
  EXPECT_EQ(0u, env.status().find("fits_Requested  "));

  // The row limit brackets every product statement.
  const std::vector<std::string> texts = batchTexts();
  int products = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    // rfind with position 0 tests only for a prefix, so it picks the product statements and skips
    // the other batches.
    if (texts[i].rfind("select dp.dp_id,dp.cdbfile", 0) != 0) continue;
    ++products;
    ASSERT_GT(i, 0u);
    ASSERT_LT(i + 1, texts.size());
    // With the newest product sorted first, a limit of 1 selects exactly that one. The setting
    // lasts for the whole session, so without the reset later queries on the same connection would
    // also stop after one row.
    EXPECT_EQ("set rowcount 1", texts[i - 1]);
    EXPECT_EQ("set rowcount 0", texts[i + 1]);
  }
  // Three, not two: the flat's statement is sent and bracketed as well, although it finds nothing.
  EXPECT_EQ(3, products);
}

// The bias block asks for a det_dit of 99, which no row has, yet B2 is requested: the ALL block
// overrides the blocks beside it and their keywords.
TEST_F(MasterCalibrationDb, AllBlockRequestsEveryCategory) {
  RawFrames env("127.0.0.1:1",
                "Product to download: MASTER_BIAS\nFITS key defining data set: DET.DIT 99\n"
                "Product to download: ALL\n");
  CDCBusinessLogicUC4 uc4(env.conf(), db_.serverName(), db_.user(), db_.password());
  CDCCalibPeriod period;
  period._completeOutpathStr = out_.path();
  StreamsCapture streams;
  EXPECT_EQ(0, uc4.downloadRawByDate(period));
  EXPECT_EQ(std::vector<std::string>({"B2", "K1"}),
            db_.query("select dataset_name from archive..rt_reqfiles order by dataset_name"));
  // No keyword is looked up at all. The categories come from one query limited by the time window,
  // which leaves out MASTER_FLAT because its only product is dated after the clock.
  EXPECT_EQ(0, batches("from calib..calib_columns"));
  EXPECT_EQ(1, batches("select distinct(pro_catg) from calib..data_products dp where "
                       "instrume='INSTR' and dp.mjd_obs<=" +
                       f(mjdOf(2010, 5, 4)) + " group by pro_catg"));
}

TEST_F(MasterCalibrationDb, Refusals) {
  RawFrames env("127.0.0.1:1", "Product to download: ALL\n");
  CDCCalibPeriod period;
  period._completeOutpathStr = out_.path() + "/none";
  // Taken before the first refusal: the unchanged count afterwards shows that the output directory
  // is checked before any batch is sent.
  const size_t before = batchTexts().size();
  {
    CDCBusinessLogicUC4 uc4(env.conf(), db_.serverName(), db_.user(), db_.password());
    StreamsCapture streams;
    EXPECT_EQ(-10, uc4.downloadRawByDate(period));
    EXPECT_EQ("\nDirectory " + period._completeOutpathStr + " not valid\n", streams.err());
  }
  EXPECT_EQ(before, batchTexts().size());
  period._completeOutpathStr = out_.path();
  {
    CDCBusinessLogicUC4 uc4(env.conf(), db_.serverName(), db_.user(), "wrong");
    StreamsCapture streams;
    EXPECT_EQ(-11, uc4.downloadRawByDate(period));
    EXPECT_NE(std::string::npos, streams.err().find("Failed to connect to Server:"));
  }
  {
    // Must be set before the logic is made, since the constructor already demands this variable.
    // The login works this time, and the refusal comes from the instrument having no entry in the
    // calibration tables.
    testsupport::ScopedEnv other("MCAL_INSTRUMENT", "OTHER");
    CDCBusinessLogicUC4 uc4(env.conf(), db_.serverName(), db_.user(), db_.password());
    StreamsCapture streams;
    EXPECT_EQ(-9, uc4.downloadRawByDate(period));
    EXPECT_EQ("\nInstrument:OTHER not managed in calib data base\n", streams.err());
  }
  // None of the three refusals may leave a request behind in the archive.
  EXPECT_TRUE(db_.query("select * from archive..rt_requests").empty());
}
