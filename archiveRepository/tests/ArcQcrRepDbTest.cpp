// The quality-control repository's lookups and dumps against the stand-in server.
#include <gtest/gtest.h>

#include <string>

#include "ArcQcrRep.h"
#include "DbServer.h"

namespace {

testsupport::DbServer::Options qcOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {ARC_TEST_SCHEMA_DIR "/qc.sql"};
  o.database = "qc";
  return o;
}

class ArcQcrRepTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, so disconnect() is then
  // called on a repository that never connected.
  void SetUp() override { ASSERT_TRUE(rep_.isValid()) << rep_.getErrorMsg(); }
  void TearDown() override { rep_.getConnection().disconnect(); }

  // Has to be declared before rep_, whose initialiser reads the login and server name from it.
  // Destruction runs the other way round, so the server outlives the repository.
  testsupport::DbServer db_{qcOptions()};
  ArcQcrRep rep_{db_.user(), db_.password(), db_.serverName(), std::string("qc")};
};

TEST_F(ArcQcrRepTest, ContextLookupTrimsAndQuotesItsValues) {
  db_.query("INSERT INTO observation_context VALUES ('ctxA', 'INSTR', 'IMG', 'DIRECT')");
  db_.query("INSERT INTO observation_context VALUES ('ctxQ', 'O''B', 'IMG', 'DIRECT')");
  db_.query("INSERT INTO observation_context VALUES ('ctxB', 'INSTR', 'IMG', 'DIRECT')");
  // Return code 0 means a row was found, 1 that none was. In the third case the quotes are
  // doubled, giving 'O'' OR ''1''=''1', so the whole input is compared as one value and matches no
  // row.
  struct Case {
    const char* instrument;
    int rc;
    const char* context;
  } cases[] = {
      {"  INSTR  ", 0, "ctxA"},  // two rows match: the first one wins
      {"O'B", 0, "ctxQ"},
      {"O' OR '1'='1", 1, "unchanged"},
      {"NONE", 1, "unchanged"},
  };
  for (const Case& c : cases) {
    // The context is set afresh for each case, so a value left by an earlier hit cannot pass for
    // an untouched output. Mode and technique carry blanks too, since all three inputs are
    // trimmed.
    ZelCString context = "unchanged", ins = c.instrument, mode = " IMG", tech = "DIRECT ";
    EXPECT_EQ(rep_.getQcContext(context, ins, mode, tech), c.rc) << c.instrument;
    EXPECT_EQ(context, c.context) << c.instrument;
  }
  // The results alone do not show the statement's form, so the journal is searched for the exact
  // text, including the three blanks before each AND.
  bool sent = false;
  for (const auto& e : db_.journal()) {
    if (e.text ==
        "SELECT context FROM observation_context WHERE instrument = 'O''B'   AND "
        "mode = 'IMG'   AND technique = 'DIRECT'")
      sent = true;
  }
  EXPECT_TRUE(sent);
}

TEST_F(ArcQcrRepTest, KeyLookupFillsAllFourOutputs) {
  db_.query("INSERT INTO param_key_mapping VALUES ('bias', 'ctxA', 'QC BIAS', 'T', '0', '5.5')");
  ZelCString key = "k", par = " bias ", ctx = "ctxA", show = "s", lo = "l", hi = "h";
  ASSERT_EQ(rep_.getKeyfromParam(key, par, ctx, show, lo, hi), 0) << rep_.getErrorMsg();
  EXPECT_EQ(key, "QC BIAS");
  EXPECT_EQ(show, "T");
  EXPECT_EQ(lo, "0");
  EXPECT_EQ(hi, "5.5");

  // The mapping row belongs to ctxA, so the same parameter under another context finds nothing,
  // and the key keeps the value it had.
  ZelCString other = "ctxB";
  key = "k";
  EXPECT_EQ(rep_.getKeyfromParam(key, par, other, show, lo, hi), 1);
  EXPECT_EQ(key, "k");
}

TEST_F(ArcQcrRepTest, DumpsFrameTheRowsAndFailWhenEmpty) {
  testing::internal::CaptureStdout();
  // An empty table still prints its frame, but returns 1.
  EXPECT_EQ(rep_.printTableContext(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TABLE: observation_context\nBEGIN---------\nEND---------\n\n");

  db_.query("INSERT INTO param_key_mapping VALUES ('bias', 'ctxA', 'QC BIAS', 'T', '0', '5.5')");
  testing::internal::CaptureStdout();
  EXPECT_EQ(rep_.printTableParamKeyMapping(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TABLE: param_key_mapping\nBEGIN---------\n"
            "parameter: \"bias\"  context: \"ctxA\"  keyName: \"QC BIAS\"  show: \"T\"  "
            "min: \"0\"  max: \"5.5\"\nEND---------\n\n");

  // A failed select gives the same output and return code as an empty table, so neither tells the
  // two cases apart.
  db_.failNext("observation_context", 208, 16);
  testing::internal::CaptureStdout();
  EXPECT_EQ(rep_.printTableContext(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TABLE: observation_context\nBEGIN---------\nEND---------\n\n");
}

}  // namespace
