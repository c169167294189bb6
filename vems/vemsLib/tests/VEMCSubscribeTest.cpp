// The checks of a subscription and the SUBSCRIBE text it sends.
#include <gtest/gtest.h>
#include <string>

#include "VEMCFixture.h"
#include "vemsWhereClause.h"

namespace {

class VEMCSubscribeTest : public vemstest::VEMCFixture {};

// One call of subscribeToQuz; the password, the priority 200 and the 0 after backlog are the same
// for every row.
struct SubscribeCase {
  int fileType;
  int compress;
  bool backlog;
  const char* where;
  const char* since;
  const char* to;
  const char* expect;  // the report, exactly as logged
};

TEST_F(VEMCSubscribeTest, RefusedSubscriptionsTable) {
  // A bad where clause is reported twice, first with its own reason and then with the general
  // syntax error, so (EXPTIME>1 has a row for each text. Dates fail in two ways: 2026-01 has the
  // wrong shape, while 2026-13-45 has the right shape but no such month or day. 2099-01-01 serves
  // as a date later than the real clock, which the fixture leaves in use.
  const SubscribeCase cases[] = {
      {0, 0, false, nullptr, nullptr, nullptr, "unsupported QUZ message file type: 0"},
      {6, 0, false, nullptr, nullptr, nullptr, "unsupported QUZ message file type: 6"},
      {1, 5, false, nullptr, nullptr, nullptr, "unsupported compress option: 5"},
      {1, 0, false, "DPR.TYPE='FLAT", nullptr, nullptr, "Unmatched ' for string value"},
      {1, 0, false, "EXPTIME>1)", nullptr, nullptr, "Unmatched ')'"},
      {1, 0, false, "(EXPTIME>1", nullptr, nullptr, "Unmatched '('"},
      {1, 0, false, "OBJECT", nullptr, nullptr, "expected -where \"keyword=value:...\" "},
      {1, 0, false, "OBJECT='NGC 253'", nullptr, nullptr,
       "error subscribing to QUZ: syntax error in -where OBJECT='NGC 253'"},
      {1, 0, false, "(EXPTIME>1", nullptr, nullptr,
       "error subscribing to QUZ: syntax error in -where (EXPTIME>1"},
      {1, 0, false, nullptr, "2026-01-01", nullptr,
       "error subscribing to QUZ: expected -backlog 1 when specifying -backsince"},
      {1, 0, true, nullptr, "2026-01-01T10", nullptr,
       "error subscribing to QUZ (bad date format): expected -backsince YYYY-MM-DD[Thh:mm:ss]"},
      {1, 0, true, nullptr, "2099-01-01", nullptr,
       "error subscribing to QUZ: -backsince cannot be more recent than system date"},
      {1, 0, false, nullptr, nullptr, "2026-01-01",
       "error subscribing to QUZ: expected -backlog 1 when specifying -backto"},
      {1, 0, true, nullptr, nullptr, "2026-01-01",
       "error subscribing to QUZ: expected -backsince when specifying -backto"},
      {1, 0, true, nullptr, "2026-01-01", "2026-01",
       "error subscribing to QUZ (bad date format): expected -backto YYYY-MM-DD[Thh:mm:ss]"},
      {1, 0, true, nullptr, "2026-01-01", "2026-13-45",
       "error subscribing to QUZ: bad date format. Expected -backto YYYY-MM-DD[Thh:mm:ss]"},
      {1, 0, true, nullptr, "2026-02-01", "2026-01-01",
       "error subscribing to QUZ: -backsince cannot be more recent than -backto"},
      {1, 0, true, nullptr, "2026-01-01", "2099-01-01",
       "error subscribing to QUZ: -backto cannot be more recent than system date"},
  };
  vemstest::TestVEMC& v = client();
  for (const SubscribeCase& c : cases) {
    SCOPED_TRACE(c.expect);
    EXPECT_NE(0, v.subscribeToQuz("s3cret", 200, c.fileType, c.compress, c.backlog, 0, c.where,
                                  c.since, c.to));
    // The newline pins the end of the report, so a longer message with the same beginning does not
    // match.
    EXPECT_TRUE(logHas(std::string("[ERROR] ") + c.expect + "\n")) << log();
  }
  // One check after the loop is enough: nothing empties the server's directory here, so a control
  // file from any row would still be there.
  EXPECT_TRUE(sentTexts(".ctrl").empty()) << "no refused subscription connects";
}

// The blank after the comma in 'LAMP, FLAT' stays because it is inside quotes. The escaped quote
// in X\'=2 opens no value, so the blank before the closing bracket is still removed.
TEST_F(VEMCSubscribeTest, CleaningKeepsBlanksInsideQuotedValuesOnly) {
  std::string cleaned;
  ASSERT_EQ(0,
            vemsCleanWhereClause(" DPR.TYPE = 'LAMP, FLAT' & (EXPTIME > 1.5 | X\\'=2 )", cleaned));
  EXPECT_EQ("DPR.TYPE='LAMP, FLAT'&(EXPTIME>1.5|X\\'=2)", cleaned);
}

TEST_F(VEMCSubscribeTest, TheSubscribeTextFieldByField) {
  vemstest::TestVEMC& v = client();
  // The clause is passed with blanks around the equals sign and at its end, to show that the text
  // sent holds the cleaned form.
  ASSERT_EQ(0, v.subscribeToQuz("s3cret", 200, 1, 3, true, 1, "DPR.CATG = 'SCIENCE' ", "2026-12-01",
                                "2026-12-02T10:00:00"));
  const std::vector<std::string> texts = sentTexts();
  ASSERT_EQ(1u, texts.size());
  // Fields are separated by tabs and the last one ends in a tab too; the backlog flag true is sent
  // as 1.
  EXPECT_EQ(
      "SUBSCRIBE\ts3cret\t200\t1\t3\t1\t1\tDPR.CATG='SCIENCE'\t2026-12-01\t"
      "2026-12-02T10:00:00\t",
      texts[0]);
  EXPECT_TRUE(logHas("quzSubscribe-wshost: connected to QUZ QUZ-wshost")) << log();
  // The password has to be in the message but must not reach the log, even at the fixture's
  // verbosity of 2.
  EXPECT_FALSE(logHas("s3cret")) << log();
  // The same client may subscribe again: an empty clause with no dates is accepted, and the
  // priority goes from 200 to 10.
  ASSERT_EQ(0, v.subscribeToQuz("s3cret", 10, 4, 0, false, 0, "", nullptr, nullptr));
  EXPECT_EQ(10, v.priority());
}

TEST_F(VEMCSubscribeTest, WithoutPasswordTheFirstIdleStepQuits) {
  ::unsetenv("QUZ_PASSWD_FILE");
  // client() expects status 0, so a missing password does not stop construction; it takes effect
  // in the first handleWait.
  vemstest::TestVEMC& v = client();
  v.handleWait();
  EXPECT_TRUE(v.quitRequested());
  EXPECT_TRUE(logHas("no subscription password")) << log();
  EXPECT_TRUE(logHas("quzSubscribe-wshost:error connecting to wshost. Quitting")) << log();
  // No control file means the client gave up before it tried to connect.
  EXPECT_TRUE(sentTexts(".ctrl").empty());
}

}  // namespace

namespace {

class VEMCCleanupTest : public vemstest::VEMCFixture {};

// At the end of the process a server that is gone is not waited for: the failed
// UNSUBSCRIBE starts no reconnection loop.
TEST_F(VEMCCleanupTest, CleanupWithTheServerGoneReturns) {
  vemstest::TestVEMC& v = client();
  // The subscription must succeed while the directory still exists, or cleanup would have nothing
  // to unsubscribe.
  ASSERT_EQ(0, v.subscribeToQuz("s3cret", 200, 1, 0, false, 0, nullptr, nullptr, nullptr));
  ::system(("rm -rf '" + quz_ + "'").c_str());
  // A way out if a reconnection loop did start: the first wait is recorded and then quits, so the
  // test fails on waits instead of hanging.
  v.onWait = [&](unsigned) { v.quit(); };
  EXPECT_EQ(0, v.cleanup());
  EXPECT_TRUE(v.waits.empty()) << log();
  EXPECT_TRUE(logHas("send to QUZ-wshost failed")) << log();
  EXPECT_TRUE(logHas("cleaning up...")) << log();
}

}  // namespace
