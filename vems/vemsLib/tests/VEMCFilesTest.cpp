// Received files: archive names, refused files in the bad-file tree and the REQUEST
// that asks for them once more.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "VEMCFixture.h"

namespace {

class VEMCFilesTest : public vemstest::VEMCFixture {
 protected:
  // Lets the client poll until its directory holds no message any more.
  void pollAll(vemstest::TestVEMC& v) {
    for (int i = 0; i < 10; ++i) {
      int n = 0;
      v.read(n);
      if (n == 0) break;
    }
  }
  static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
  std::string tonight() const { return TimeStamp().getNight(); }
};

TEST_F(VEMCFilesTest, ArchiveNamesTable) {
  vemstest::TestVEMC& v = client();
  // An MJD as file field: the night of the MJD, the id and the time stamp.
  dropMessage("KWC", FITSFRAME, "53005.5", "frame", "bulk");
  // Four digits before the point: not an MJD; the id field is the night directory.
  dropMessage("2026-12-18", FITSFRAME, "5300.5", "frame", "bulk");
  // Forwarded by the server with the night as id.
  dropMessage("2026-12-17", PAFFILE, "setup.paf", "paf", "bulk");
  pollAll(v);
  EXPECT_EQ("frame", readFile(data_ + "/2004-01-01/KWC.2004-01-01T12:00:00.000.fits"));
  EXPECT_STREQ("2004-01-01", v.ingestNight());
  EXPECT_EQ("frame", readFile(data_ + "/2026-12-18/5300.5"));
  EXPECT_EQ("paf", readFile(data_ + "/2026-12-17/setup.paf"));
  EXPECT_EQ(3, v.bulkMessagesReceived());
}

TEST_F(VEMCFilesTest, WithoutServerHostOtherFilesGoToTonight) {
  ::unsetenv("QUZ_CONFIG");
  vemstest::ClientOptions o;
  o.type = QUZTASK;
  o.quzHost = nullptr;
  o.name = "QUZ-wshost";
  vemstest::TestVEMC& v = client(o);
  char id[11] = "KWC";
  char filename[1024], archiveName[1024];
  int deleteFlag = 1, memFlags = 7;
  ASSERT_EQ(0, v.getArchFileName("sup", id, OPERATIONSLOG, "/x", "ops.log", filename, archiveName,
                                 deleteFlag, memFlags));
  EXPECT_EQ(data_ + "/" + tonight() + "/ops.log", std::string(filename));
  EXPECT_STREQ(filename, archiveName);
  EXPECT_EQ(tonight(), std::string(id));
  EXPECT_EQ(0, deleteFlag);
  EXPECT_EQ(7, memFlags);
}

// A file whose id field would climb out of the data root is refused, asked for once
// and then kept aside: a second copy the same night only goes to the bad tree.
TEST_F(VEMCFilesTest, ARefusedFileIsRequestedOnceANight) {
  vemstest::TestVEMC& v = client();
  v.connect("wshost", "QUZ-wshost", 1);
  dropMessage("..", PAFFILE, "setup.paf", "first", "bulk");
  pollAll(v);
  std::vector<std::string> texts = sentTexts();
  ASSERT_EQ(1u, texts.size()) << log();
  EXPECT_EQ("REQUEST\t/../setup.paf", texts[0]);
  EXPECT_EQ("first", readFile(bad_ + "/" + tonight() + "/setup.paf"));
  EXPECT_FALSE(exists(data_ + "/../setup.paf"));
  EXPECT_TRUE(logHas("Moved file ")) << log();
  dropMessage("..", PAFFILE, "setup.paf", "second", "bulk");
  pollAll(v);
  EXPECT_EQ(1u, sentTexts().size()) << "no second REQUEST";
  EXPECT_TRUE(testsupport::entryNames(poll_).empty()) << "message removed";
  EXPECT_EQ("first", readFile(bad_ + "/" + tonight() + "/setup.paf"));
}

TEST_F(VEMCFilesTest, TheRequestNamesTheFileBelowTheDataRoot) {
  vemstest::TestVEMC& v = client();
  v.connect("wshost", "QUZ-wshost", 1);
  const std::string msg = dropMessage("2026-12-18", FITSFRAME, "x.fits", "bad", "bulk");
  ASSERT_EQ(0, v.requestFile(msg.c_str(), (data_ + "/2026-12-18/x.fits").c_str(),
                             BAD_FITS_VEMS_CODE, "2026-12-18"));
  ASSERT_EQ(1u, sentTexts().size());
  EXPECT_EQ("REQUEST\t/2026-12-18/x.fits", sentTexts()[0]);
  EXPECT_TRUE(logHas("quzSubscribe-wshost: Requesting /2026-12-18/x.fits to QUZ")) << log();
  EXPECT_FALSE(exists(msg));
}

TEST_F(VEMCFilesTest, WithoutBadRootARefusedFileIsRemoved) {
  vemstest::TestVEMC& v = client();
  v.dropBadRoot();
  const std::string msg = dropMessage("2026-12-18", FITSFRAME, "x.fits", "bad", "bulk");
  EXPECT_EQ(0, v.moveBaddir(msg.c_str(), nullptr));
  EXPECT_FALSE(exists(msg));
  EXPECT_TRUE(
      logHas("quzSubscribe-wshost: [WARNING} File " + msg + " removed because no Bad dir defined"))
      << log();
}

TEST_F(VEMCFilesTest, BadFileNamesAndFrameVerification) {
  vemstest::TestVEMC& v = client();
  char name[1024];
  EXPECT_EQ(1, v.createBadFilename(name, "KWC", bad_.c_str(), "a.fits", false));
  EXPECT_EQ(bad_ + "/" + tonight() + "/a.fits", std::string(name));
  EXPECT_EQ(0, v.createBadFilename(name, "KWC", bad_.c_str(), "a.fits", true));
  testsupport::writeFile(name, "x");
  EXPECT_EQ(0, v.createBadFilename(name, "KWC", bad_.c_str(), "a.fits", false));
  testsupport::writeFile(dir_ / "not.fits", "not a FITS file");
  Mem notFits((dir_ / "not.fits").c_str(), Mem::FILE_DEFAULTS, 0);
  EXPECT_EQ(1, v.verifyFrame(notFits));
  EXPECT_NE(0, v.archiveFrame((dir_ / "not.fits").c_str(), 1));
  EXPECT_NE(0, v.archiveFrame((dir_ / "missing.fits").c_str(), 1));
}

}  // namespace
