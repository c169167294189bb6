/*
 * Runs the file operations on real files in a fresh directory for each test that needs one, and
 * checks both the result on disk and the error number in oserror. Names that a call may modify are
 * passed as writable arrays or strings, since osflgname cuts its argument at the dot.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "Files.h"
#include "TempDir.h"
#include "osExtern.h"
#include "systemFileOps.h"

namespace {

using testsupport::TempDir;

std::string field(const char *f, size_t n) { return std::string(f, n); }

using testsupport::readFile;
using testsupport::writeFile;

TEST(SystemFileOpsTest, SplitsNameIntoPathFileAndType) {
  struct lname ln;
  // The filler shows which bytes osflgname writes: the parts carry no terminator, and a part
  // missing from the name leaves its field untouched.
  std::memset(&ln, '#', sizeof ln);
  char name[] = "/data/raw/frame.fit";
  EXPECT_EQ(0, osflgname(name, &ln));
  EXPECT_EQ("/data/raw", field(ln.lpath, 9));
  EXPECT_EQ('#', ln.lpath[9]);  // not terminated
  EXPECT_EQ("frame", field(ln.lfile, 5));
  EXPECT_EQ("fit", field(ln.ltype, 3));
  EXPECT_STREQ("/data/raw/frame", name);

  std::memset(&ln, '#', sizeof ln);
  char plain[] = "abc.txt";
  EXPECT_EQ(0, osflgname(plain, &ln));
  EXPECT_EQ('#', ln.lpath[0]);
  EXPECT_EQ("abc", field(ln.lfile, 3));
  EXPECT_EQ("txt", field(ln.ltype, 3));
  EXPECT_STREQ("abc", plain);
}

TEST(SystemFileOpsTest, OverlongPartsAreInvalid) {
  // Each case breaks one limit: type "fits" has 4 characters against 3, the file name 21 against
  // 16, the path 35 against 32.
  const char *cases[] = {"/data/raw/frame.fits", "/a/averyveryverylongname.f",
                         "/0123456789012345678901234567890123/x.f"};
  for (const char *c : cases) {
    struct lname ln;
    std::string copy(c);
    oserror = 0;
    EXPECT_EQ(-1, osflgname(&copy[0], &ln)) << c;
    EXPECT_EQ(EINVAL, oserror) << c;
  }
  struct lname ln;
  char name[] = "/data/raw/frame.fits";
  osflgname(name, &ln);
  // The path is copied before the type is measured, so a failed split can leave the structure
  // partly filled.
  EXPECT_EQ("/data/raw", field(ln.lpath, 9));  // written before the failure
}

TEST(SystemFileOpsTest, EnvironmentTranslation) {
  char buf[256];
  setenv("CVDATE_OS_TEST_VAR", "/some/where", 1);
  EXPECT_EQ(0, osfphname("CVDATE_OS_TEST_VAR", buf));
  EXPECT_STREQ("/some/where", buf);
  unsetenv("CVDATE_OS_TEST_VAR");
  // An arbitrary marker, to show that an unset variable does not touch oserror.
  oserror = 1234;
  EXPECT_EQ(-1, osfphname("CVDATE_OS_TEST_VAR", buf));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(1234, oserror);
}

TEST(SystemFileOpsTest, RenameReplacesTarget) {
  TempDir dir;
  writeFile(dir / "old", "new content");
  writeFile(dir / "new", "stale");
  EXPECT_EQ(0, osfrename((dir / "old").c_str(), (dir / "new").c_str()));
  EXPECT_EQ("new content", readFile(dir / "new"));
  EXPECT_NE(0, access((dir / "old").c_str(), F_OK));

  EXPECT_EQ(-1, osfrename((dir / "missing").c_str(), (dir / "other").c_str()));
  EXPECT_EQ(ENOENT, oserror);
}

TEST(SystemFileOpsTest, RenameOntoItselfKeepsTheFile) {
  TempDir dir;
  writeFile(dir / "f", "data");
  EXPECT_EQ(0, osfrename((dir / "f").c_str(), (dir / "f").c_str()));
  // The second spelling differs as text but leads to the same device and inode, which is what
  // stops osfrename from unlinking the only name.
  EXPECT_EQ(0, osfrename((dir / "f").c_str(), (dir.path() + "/./f").c_str()));
  EXPECT_EQ("data", readFile(dir / "f"));
}

TEST(SystemFileOpsTest, DeleteAndItsFailure) {
  TempDir dir;
  writeFile(dir / "f", "x");
  EXPECT_EQ(0, osfdelete((dir / "f").c_str()));
  EXPECT_EQ(-1, osfdelete((dir / "f").c_str()));
  EXPECT_EQ(ENOENT, oserror);
}

TEST(SystemFileOpsTest, MakeDirectoryCreatesMissingParents) {
  TempDir dir;
  // Directories already there, such as "a", answer EEXIST and are passed over; only the last
  // component decides the result, so creating "b" and "c" gives 0.
  ASSERT_EQ(0, mkdir((dir / "a").c_str(), 0700));
  std::string path = dir / "a/b/c";
  EXPECT_EQ(0, osfmkdir(&path[0]));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(-1, osfmkdir(&path[0]));
  EXPECT_EQ(EEXIST, oserror);

  // Empty components between doubled slashes are skipped. The trailing slash ends "y", and the
  // terminator after it makes no further call, so the result of creating "y" stands.
  std::string doubled = dir.path() + "//x//y/";
  EXPECT_EQ(0, osfmkdir(&doubled[0]));
  EXPECT_EQ(0, access((dir / "x/y").c_str(), F_OK));

  // "plain" itself answers EEXIST and is passed over; the step below it then fails with ENOTDIR,
  // which ends the walk.
  std::ofstream(dir / "plain") << "x";
  std::string under = dir / "plain/sub";
  EXPECT_EQ(-1, osfmkdir(&under[0]));
  EXPECT_EQ(ENOTDIR, oserror);
}

TEST(SystemFileOpsTest, ControlSetsModeAndRejectsUnknownFunction) {
  TempDir dir;
  writeFile(dir / "f", "x");
  EXPECT_EQ(0, osfcontrol((dir / "f").c_str(), 0, 0640, 0));
  struct stat st;
  ASSERT_EQ(0, stat((dir / "f").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  // Changing to the ids the process already has needs no special rights.
  EXPECT_EQ(0, osfcontrol((dir / "f").c_str(), 1, static_cast<int>(getuid()),
                          static_cast<int>(getgid())));
  EXPECT_EQ(-1, osfcontrol((dir / "f").c_str(), 2, 0, 0));
  EXPECT_EQ(EINVAL, oserror);
  EXPECT_EQ(-1, osfcontrol((dir / "none").c_str(), 0, 0644, 0));
  EXPECT_EQ(ENOENT, oserror);
}

TEST(SystemFileOpsTest, CreateGivesFileOfRequestedSize) {
  TempDir dir;
  EXPECT_EQ(1000, osfcreate((dir / "big").c_str(), 1000, 0));
  std::string content = readFile(dir / "big");
  ASSERT_EQ(1000u, content.size());
  EXPECT_EQ(' ', content.back());
  // Only byte 999 is written, after a seek; the 999 bytes before it are a gap that reads as zeros.
  EXPECT_EQ('\0', content.front());

  writeFile(dir / "old", "previous text");
  EXPECT_EQ(0, osfcreate((dir / "old").c_str(), 0, 0600));
  EXPECT_EQ("", readFile(dir / "old"));

  EXPECT_EQ(-1, osfcreate((dir / "no/such").c_str(), 10, 0));
  EXPECT_EQ(ENOENT, oserror);
}

TEST(SystemFileOpsTest, TrivialOperations) {
  EXPECT_EQ(0, osfop('F', 80));
  EXPECT_EQ(1, osfunix("anything"));
}

}  // namespace
