/*
 * Adds records to a utilERROR and checks how its severity, status and record list change, up to
 * closing or clearing the stack. The fixture resets the process-wide standard stack around each
 * test, because the counts and indexes checked here assume an empty start.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "utilERROR.h"

namespace {

class utilERRORTest : public ::testing::Test {
 protected:
  // The standard stack is process-wide: other suites' failures may have left records.
  void SetUp() override { errResetStack(&stdErr); }
  void TearDown() override { errResetStack(&stdErr); }
};

TEST_F(utilERRORTest, SeverityOnlyRisesUntilTheStackIsClosedOrCleared) {
  utilERROR errors;
  EXPECT_EQ(utilERR_NO_ERROR, errors.Severity());
  EXPECT_EQ(SUCCESS, errors.ErrAdd("ftu", "ftuERR_GEN: %s", utilERR_WARNING, "first"));
  EXPECT_EQ(utilERR_WARNING, errors.Severity());
  EXPECT_EQ(vrmFAILURE, errors.ErrStatus());
  errors.ErrAdd("ftu", "ftuERR_GEN: %s", utilERR_SEVERE, "second");
  EXPECT_EQ(utilERR_SEVERE, errors.Severity());
  errors.ErrAdd("ftu", "ftuERR_GEN: %s", utilERR_WARNING, "third");
  EXPECT_EQ(utilERR_SEVERE, errors.Severity());
  // Setting the severity directly follows the same rule as adding a record: WARNING cannot lower
  // SEVERE, while FATAL below raises it.
  errors.Severity(utilERR_WARNING);
  EXPECT_EQ(utilERR_SEVERE, errors.Severity());
  errors.Severity(utilERR_FATAL);
  EXPECT_EQ(utilERR_FATAL, errors.Severity());

  ASSERT_EQ(3, errors.NoOfErrors());
  // Indexes start at 0 in the order of adding, so 2 is the third record and 3 is already past the
  // end.
  const vrmERROR_RECORD* newest = errors.GetError(2);
  ASSERT_NE(nullptr, newest);
  EXPECT_STREQ("ftuERR_GEN: third", newest->text);
  EXPECT_STREQ("ftu", newest->moduleId);
  EXPECT_STREQ("utilERROR:104", newest->location);
  // 10 characters of date, the T, 8 of time and 5 for the point and fraction make 24.
  EXPECT_EQ(24u, std::strlen(newest->timeStamp));  // YYYY-MM-DDThh:mm:ss.ffff
  EXPECT_EQ(nullptr, errors.GetError(3));

  // Capture has to begin before CloseStack, which writes the records to standard error as it
  // empties the stack.
  testing::internal::CaptureStderr();
  EXPECT_EQ(SUCCESS, errors.CloseStack());
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("ftuERR_GEN: second"));
  EXPECT_EQ(utilERR_NO_ERROR, errors.Severity());
  EXPECT_EQ(0, errors.NoOfErrors());
  EXPECT_EQ(vrmSUCCESS, errors.ErrStatus());

  // A format without arguments is accepted too; this record gives ClearStack something to remove.
  errors.ErrAdd("ftu", "plain", utilERR_FATAL);
  EXPECT_EQ(SUCCESS, errors.ClearStack());
  EXPECT_EQ(utilERR_NO_ERROR, errors.Severity());
  EXPECT_EQ(0, errors.ErrStack()->NoOfErrors());
}

TEST_F(utilERRORTest, SystemErrorsNameTheSystemCause) {
  utilERROR errors;
  // Set right before the call, since any library call in between could change errno and with it
  // the cause appended to the text.
  errno = EACCES;
  EXPECT_EQ(SUCCESS, errors.ErrSysAdd("util", "cannot open %s", utilERR_SEVERE, "x.fits"));
  const vrmERROR_RECORD* record = errors.GetError(0);
  ASSERT_NE(nullptr, record);
  EXPECT_STREQ("cannot open x.fits: Permission denied", record->text);
  EXPECT_STREQ("UNIX", record->errorSource);
  EXPECT_STREQ("utilERROR:124", record->location);
  EXPECT_EQ(utilERR_SEVERE, errors.Severity());
}

}  // namespace
