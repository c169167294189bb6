/*
 * Loads a small parameter file from a temporary directory and checks the walk over its keywords
 * and the ways a file name is resolved. Name resolution depends on the PWD variable, which tests
 * change or remove, so the fixture saves it first and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Files.h"
#include "TempDir.h"
#include "utilPAF.h"

namespace {

const char* const FIXTURE =
    "PAF.HDR.START;\n"
    "PAF.TYPE \"Ambient Data\";  # the file's kind\n"
    "GEN.AMBI.FWHM 0.85;\n"
    "PAF.HDR.END;\n";

class utilPAFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::writeFile(path_, FIXTURE);
    const char* pwd = std::getenv("PWD");
    // Copied, because a later setenv may invalidate the pointer from getenv; hadPwd_ tells an
    // unset variable from an empty one.
    savedPwd_ = pwd ? pwd : "";
    hadPwd_ = pwd != nullptr;
  }
  void TearDown() override {
    if (hadPwd_)
      setenv("PWD", savedPwd_.c_str(), 1);
    else
      unsetenv("PWD");
    // Failed loads are part of these tests, so the process-wide stack is emptied for whatever runs
    // next.
    errResetStack(&stdErr);
  }

  // Must stay declared before dir_ and path_, which are initialised from it in declaration order.
  testsupport::TempDir tmp_{"utilPafTest"};
  const std::string dir_ = tmp_.path();
  const std::string path_ = tmp_.file("ambient.paf");
  std::string savedPwd_;
  bool hadPwd_ = false;
};

TEST_F(utilPAFTest, LoadsAndWalksKeywordsPastTheEnd) {
  utilPAF paf;
  ASSERT_EQ(SUCCESS, paf.Load(path_.c_str())) << paf.ErrText();
  ASSERT_EQ(4, paf.NumberOfKeywords());
  // Six steps over four keywords: stepping past the end still succeeds and is still counted.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(SUCCESS, paf.NextKey());
    EXPECT_EQ(i, paf.TimesNextKeyCalled());
    if (i == 2) {
      EXPECT_STREQ("PAF.TYPE", paf.CurrKeyword()->Name());
      EXPECT_STREQ("Ambient Data", paf.CurrKeyword()->String());
    }
  }
  EXPECT_EQ(SUCCESS, paf.ResetKeyPtr());
  EXPECT_EQ(0, paf.TimesNextKeyCalled());
  ASSERT_EQ(SUCCESS, paf.NextKey());
  EXPECT_STREQ("PAF.HDR.START", paf.CurrKeyword()->Name());
}

TEST_F(utilPAFTest, RelativeNamesAndVariables) {
  // A relative name is looked for in $PWD first.
  setenv("PWD", dir_.c_str(), 1);
  utilPAF inPwd;
  ASSERT_EQ(SUCCESS, inPwd.Load("ambient.paf")) << inPwd.ErrText();
  EXPECT_EQ(dir_ + "/ambient.paf", inPwd.FileName());

  // A name that resolves to an absolute path is used as it stands.
  setenv("UTIL_PAF_TEST_DIR", dir_.c_str(), 1);
  utilPAF viaVariable;
  EXPECT_EQ(SUCCESS, viaVariable.Load("$UTIL_PAF_TEST_DIR/ambient.paf"));

  // Not in $PWD: the name as given, relative to the working directory.
  setenv("PWD", "/nonexistent", 1);
  const char* local = "utilPafTestLocal.paf";
  // The temporary stream closes at the end of this statement, so the content is on disk before
  // Load reads it.
  std::ofstream(local) << FIXTURE;
  utilPAF inCwd;
  EXPECT_EQ(SUCCESS, inCwd.Load(local));
  EXPECT_STREQ(local, inCwd.FileName());
  std::remove(local);
  utilPAF missing;
  // PWD still points to a directory that does not exist, and the fixture's file lies in the
  // temporary directory, so neither lookup finds it.
  EXPECT_EQ(FAILURE, missing.Load("ambient.paf"));

  unsetenv("PWD");
  utilPAF noPwd;
  // Without PWD a relative name fails, and the error text has to say which variable was needed.
  EXPECT_EQ(FAILURE, noPwd.Load("ambient.paf"));
  EXPECT_NE(std::string::npos, std::string(noPwd.ErrText()).find("PWD"));
}

TEST_F(utilPAFTest, OverlongNamesFailInsteadOfOverrunning) {
  utilPAF paf;
  // Tried both as a relative and as an absolute name, since the two are resolved differently.
  const std::string longName(5000, 'n');
  EXPECT_EQ(FAILURE, paf.Load(longName.c_str()));
  EXPECT_EQ(FAILURE, paf.Load(("/" + longName).c_str()));
  EXPECT_EQ(FAILURE, paf.Load((dir_ + "/none.paf").c_str()));
  EXPECT_EQ(FAILURE, paf.Load(nullptr));
}

}  // namespace
