// A file put in place of another: the path gets the new file whole, a second name of
// the old file keeps its bytes, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "TempDir.h"
#include "VemsAtomicFile.h"

namespace {

TEST(VemsAtomicFileTest, ReplacingTakesTheNameFromASecondLinkOrAMissingFile) {
  testsupport::TempDir dir("atomicfile");
  const std::string other = dir / "instrument.fits", path = dir / "message.bulk";
  testsupport::writeFile(other, "old bytes", 0444);
  ASSERT_EQ(0, ::link(other.c_str(), path.c_str()));
  {
    VemsAtomicFile file(path, 0644);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.write("new bytes"));
    ASSERT_TRUE(file.commitReplacing());
  }
  EXPECT_EQ("new bytes", testsupport::readFile(path));
  EXPECT_EQ("old bytes", testsupport::readFile(other));
  struct stat st;
  ASSERT_EQ(0, ::stat(other.c_str(), &st));
  EXPECT_EQ(1u, st.st_nlink);
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);

  const std::string fresh = dir / "fresh.bulk";
  {
    VemsAtomicFile file(fresh, 0644);
    ASSERT_TRUE(file.write("first"));
    ASSERT_TRUE(file.commitReplacing());
  }
  EXPECT_EQ("first", testsupport::readFile(fresh));
  EXPECT_EQ(3u, testsupport::entryNames(dir.path()).size());
}

}  // namespace
