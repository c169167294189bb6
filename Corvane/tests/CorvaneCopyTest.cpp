// One product into its package directory: paths, the never-overwrite rule, failures
// and retries, and the copies that cross hosts.
#include "CorvaneCopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CorvaneDef.h"
#include "Files.h"
#include "FtpTestSupport.h"
#include "LogCapture.h"
#include "TempDir.h"

namespace {

using corvanetest::nodeName;
using testsupport::FtpServer;
using testsupport::LogCapture;
using testsupport::readFile;
using testsupport::writeFile;

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Returns the iterator that insert yields, since copyFile takes the product as an iterator and
// records its results there. Products built here share one id, and insert hands back the element
// already present when the set's ordering holds two equal, so the tests use a fresh set for each
// product.
std::set<RawDataProduct>::iterator add(std::set<RawDataProduct>& set, const std::string& disk,
                                       const std::string& mount, const std::string& fname,
                                       const std::string& cat = "SCIENCE") {
  RawDataProduct p("XA.2008-01-01T01:02:03.456");
  p.dpCat_ = cat;
  p.magDiskFile_.fname_ = fname;
  // No file in these tests is 999 bytes long, so an fsize_ of 8, 7 or 0 after a copy can only come
  // from the copy itself.
  p.magDiskFile_.fsize_ = 999;  // the database's size
  p.magDiskFile_.magDisk_.diskName_ = disk;
  p.magDiskFile_.magDisk_.mountPoint_ = mount;
  return set.insert(p).first;
}

// Repeated and trailing slashes are skipped: "//a//b//" gives "b". A path without a component, "/"
// or "", gives an empty name.
TEST(CorvaneDefTest, BasenameIsTheLastNonEmptyComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b", "b"}, {"a/b/", "b"}, {"/", ""}, {"", ""}, {"x", "x"}, {"//a//b//", "b"}};
  for (const auto& c : cases) EXPECT_EQ(c.second, CorvaneDef::basename(c.first)) << c.first;
}

class CorvaneCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(disk_.c_str(), 0755);
    ::mkdir((disk_ + "/2008-01-01").c_str(), 0755);
    // The content is 8 bytes long, which is the size expected after the copy. The stage directory
    // is not made here, so copyFile has to create all its levels.
    writeFile(disk_ + "/2008-01-01/XA.fits", "frame XA");
  }
  // Must stay declared before disk_ and stage_, which are initialised from it.
  testsupport::TempDir root_{"corvane-copy"};
  const std::string disk_ = root_.file("disk7");
  const std::string stage_ = root_.file("stage/12.np7/P1/2008-01-01");
  std::set<RawDataProduct> set_;
};

TEST_F(CorvaneCopyTest, FrameGoesIntoItsCategoryDirectoryOnce) {
  auto p = add(set_, nodeName(), disk_, "2008-01-01/XA.fits");
  ASSERT_EQ(0, CorvaneCopy::copyFile(nodeName(), stage_, p));
  EXPECT_EQ("frame XA", readFile(stage_ + "/SCIENCE/XA.fits"));
  // The name was "2008-01-01/XA.fits" before the call; a copied product keeps only its base name.
  EXPECT_EQ("XA.fits", p->magDiskFile_.fname_);
  EXPECT_EQ('R', p->magDiskFile_.status_);
  EXPECT_EQ(8, p->magDiskFile_.fsize_);

  // Capturing starts after the first copy, so the message can only come from the second call.
  LogCapture log;
  EXPECT_EQ(0, CorvaneCopy::copyFile(nodeName(), stage_, p));
  EXPECT_TRUE(log.has("File XA.fits already copied"));

  // An existing target is never overwritten, and the product stays unrecorded.
  ::mkdir((stage_ + "/CALIB").c_str(), 0755);
  writeFile(stage_ + "/CALIB/XA.fits", "older");
  // A new set gives a product that is not yet marked 'R', so this call meets the existing target
  // and not the "already copied" case. It returns 0 although nothing was copied: only status_
  // tells the two outcomes apart.
  std::set<RawDataProduct> other;
  auto q = add(other, "", disk_, "2008-01-01/XA.fits", "CALIB");
  EXPECT_EQ(0, CorvaneCopy::copyFile("", stage_, q));
  EXPECT_TRUE(log.has("File " + stage_ + "/CALIB/XA.fits already retrieved, not overwriting it"));
  EXPECT_EQ("older", readFile(stage_ + "/CALIB/XA.fits"));
  EXPECT_NE('R', q->magDiskFile_.status_);
}

TEST_F(CorvaneCopyTest, DirectoryThatCannotBeMadeFailsBeforeAnyTransfer) {
  // A plain file stands where a directory is needed, so creating anything below it fails whatever
  // the user's permissions are.
  writeFile(root_.file("plain"), "");
  auto p = add(set_, nodeName(), disk_, "2008-01-01/XA.fits");
  LogCapture log;
  EXPECT_EQ(-1, CorvaneCopy::copyFile(nodeName(), root_.file("plain/pkg"), p));
  EXPECT_TRUE(log.has("Can not create " + root_.file("plain/pkg") + " directory")) << log.text();
  EXPECT_TRUE(log.has("Can not create " + root_.file("plain/pkg/SCIENCE") + " directory"));
  EXPECT_FALSE(log.has("File transfer"));
  EXPECT_EQ("XA.fits", p->magDiskFile_.fname_);
  // A path without "/" has no parent to work from and is refused.
  EXPECT_EQ(-1, CorvaneCopy::makeDirectory("no-slash"));
}

TEST_F(CorvaneCopyTest, RetryAfterAFailureStillFetchesTheOriginalPath) {
  auto p = add(set_, "", disk_, "2008-01-02/XB.fits/");
  LogCapture log;
  EXPECT_EQ(-1, CorvaneCopy::copyFile("", stage_, p));
  EXPECT_EQ("XB.fits", p->magDiskFile_.fname_);  // a trailing "/" is no component
  EXPECT_FALSE(exists(stage_ + "/SCIENCE/XB.fits"));

  // The frame appears (a disk mounted late): the retry finds it under its path.
  std::set<RawDataProduct> retry;
  auto r = add(retry, "", disk_, "2008-01-03/XC.fits");
  // The first attempt fails because the directory 2008-01-03 does not exist yet. A failed attempt
  // also cuts fname_ to its base name, so the retry below works only if the full original path is
  // kept elsewhere.
  EXPECT_EQ(-1, CorvaneCopy::copyFile("", stage_, r));
  ::mkdir((disk_ + "/2008-01-03").c_str(), 0755);
  writeFile(disk_ + "/2008-01-03/XC.fits", "late");
  ASSERT_EQ(0, CorvaneCopy::copyFile("", stage_, r)) << log.text();
  EXPECT_EQ("late", readFile(stage_ + "/SCIENCE/XC.fits"));
}

class CorvaneRemoteCopyTest : public corvanetest::FtpSuite {};

TEST_F(CorvaneRemoteCopyTest, RemoteDiskIsDownloadedAndRemotePackageUploaded) {
  ::mkdir(other("/red").c_str(), 0755);
  writeFile(other("/red/r.fits"), "reduced");
  writeFile(other("/red/empty.fits"), "");
  const std::string stage = local_.file("stage");
  std::set<RawDataProduct> set;

  // The disk name differs from the package host, which makes this a download. With an empty mount
  // point, fname_ alone is the path on the server.
  auto p = add(set, FtpServer::OTHER_HOST, "", "/red/r.fits", "PROD");
  ASSERT_EQ(0, CorvaneCopy::copyFile(nodeName(), stage, p));
  EXPECT_EQ("reduced", readFile(stage + "/PROD/r.fits"));
  EXPECT_EQ(7, p->magDiskFile_.fsize_);

  // An empty remote file is in the package too, with its own size.
  std::set<RawDataProduct> empty;
  auto e = add(empty, FtpServer::OTHER_HOST, "", "/red/empty.fits", "PROD");
  ASSERT_EQ(0, CorvaneCopy::copyFile("", stage, e));
  EXPECT_EQ("", readFile(stage + "/PROD/empty.fits"));
  EXPECT_EQ(0, e->magDiskFile_.fsize_);
  EXPECT_EQ('R', e->magDiskFile_.status_);

  // A package on another host: the local frame is uploaded there.
  writeFile(local_.file("f.fits"), "local frame");
  std::set<RawDataProduct> up;
  auto u = add(up, "", local_.path(), "f.fits");
  // Here the package host is the remote one, so "/pkg/P1" is a path on the server, and the
  // category directory below it has to be created there.
  ASSERT_EQ(0, CorvaneCopy::copyFile(FtpServer::OTHER_HOST, "/pkg/P1", u));
  EXPECT_EQ("local frame", readFile(other("/pkg/P1/SCIENCE/f.fits")));
  EXPECT_EQ('R', u->magDiskFile_.status_);
}

}  // namespace
