/*
 * Gives a scratch file a known size, time and mode, then checks that osfinfo and the single-value
 * calls osfsize and osfdate report them; a second case follows the failure path through oserror.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "TempDir.h"
#include "fileDateInfo.h"
#include "osExtern.h"

namespace {

using testsupport::TempDir;

TEST(FileDateInfoTest, StatusOfARealFile) {
  TempDir dir;
  std::string path = dir / "f";
  std::ofstream(path) << "12345";
  // A fixed time keeps the expected date independent of the clock. It is set after the write,
  // which would change it again.
  struct utimbuf times = {1000000000, 1000000000};
  ASSERT_EQ(0, utime(path.c_str(), &times));
  chmod(path.c_str(), 0640);

  struct filestatus st;
  ASSERT_EQ(0, osfinfo(path.c_str(), &st));
  EXPECT_EQ(path.c_str(), st.filename);
  EXPECT_EQ(5, st.filesize);
  EXPECT_EQ(static_cast<int>(getuid()), st.owner);
  EXPECT_EQ(static_cast<int>(S_IFREG | 0640), st.protection);
  time_t t = 1000000000;
  char expected[64];
  ctime_r(&t, expected);
  EXPECT_STREQ(expected, st.creadate);
  // ctime writes 24 characters, then the line feed at index 24 and the terminator at 25, filling
  // creadate exactly.
  EXPECT_EQ('\n', st.creadate[24]);

  EXPECT_EQ(5, osfsize(path.c_str()));
  EXPECT_EQ(0, oserror);
  EXPECT_EQ(1000000000, osfdate(path.c_str()));
}

TEST(FileDateInfoTest, MissingFile) {
  struct filestatus st;
  EXPECT_EQ(-1, osfinfo("/nonexistent/cvdate-file", &st));
  EXPECT_EQ(ENOENT, oserror);
  oserror = 0;
  EXPECT_EQ(-1, osfsize("/nonexistent/cvdate-file"));
  EXPECT_EQ(2, oserror);
  oserror = 0;
  EXPECT_EQ(-1, osfdate("/nonexistent/cvdate-file"));
  EXPECT_EQ(2, oserror);
}

}  // namespace
