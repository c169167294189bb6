// libkesmo against the stand-in archive server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Files.h"
#include "KesmoServerProcess.h"
#include "kesmo.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Decompresses with the system's tool as an independent oracle.
std::string uncompressed(const std::string& path) {
  // Stays empty when the pipe cannot be opened, so the comparison in the calling test fails
  // instead of crashing.
  std::string text;
  // gzip also reads the format of compress, which is what .Z files hold. The single quotes keep
  // blanks in the path together for the shell.
  FILE* pipe = ::popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// GoogleTest builds a new fixture for each test, so each has its own server, port and archive
// tree. SetUp registers the address under SRV_TEST again each time, because the port changes.
// Tests then reach the server by that list id with port -1, or by host and port through
// retrieve().
class KesmoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = server_.dir() + "/work";
    fs::create_directories(work_);
    ASSERT_EQ(0, kesmoParseSrvListId("SRV_TEST", server_.address().c_str()));
    std::memset(&status_, 0, sizeof(status_));
  }
  void TearDown() override { kesmoFreeStatus(&status_); }

  // Asks by host and port instead of by list id, and hands back the path the library reports along
  // with its return code.
  int retrieve(const std::string& fileId, int version, const std::string& target,
               std::string& stored) {
    char name[1024];
    const int rc = kesmoRetrieve2File(server_.address().substr(0, 9).c_str(), server_.port(), 10.0f,
                                      fileId.c_str(), version, nullptr, "", target.c_str(), name,
                                      sizeof(name), &status_);
    // Copied after failures too, so the tests can check that a failed retrieval reports an empty
    // name.
    stored = name;
    return rc;
  }

  KesmoServerProcess server_;
  std::string work_;
  kesmoSTATUS status_;
};

TEST_F(KesmoServerTest, StatusCommandRepliesFileStatusOnlyForHeldFiles) {
  server_.addFile("D1", "ABC", 2, "ABC.fits", "data");
  kesmoParList list;
  kesmoResetParArray(&list);
  kesmoAddParAndVal(&list, "file_id", "ABC");
  // An empty host with port 0 stands for the default list. None is registered until
  // kesmoParseSrvList below, so the same call fails here and succeeds after it.
  EXPECT_EQ(kesmoSTAT_ERR_NO_SERVER,
            kesmoGenSendCmd("", 0, 5.0f, kesmoCMD_STATUS, &list, &status_));
  EXPECT_EQ(nullptr, status_.replyData[0]) << "no server, no reply";
  ASSERT_EQ(0, kesmoParseSrvList(server_.address().c_str()));

  EXPECT_EQ(kesmoSTAT_SUCCESS, kesmoGenSendCmd("", 0, 5.0f, kesmoCMD_STATUS, &list, &status_))
      << status_.message;
  ASSERT_NE(nullptr, status_.replyData[0]);
  EXPECT_NE(nullptr, std::strstr(status_.replyData[0], "FileStatus"));
  EXPECT_NE(nullptr, std::strstr(status_.replyData[0], "file_version=2"));
  EXPECT_STREQ("kest1", status_.hostId);
  kesmoFreeStatus(&status_);

  kesmoResetParArray(&list);
  kesmoAddParAndVal(&list, "file_id", "NOPE");
  // The server is reached and answers, so the reply is present, but it carries no FileStatus and
  // the status holds the unavailable-file code.
  EXPECT_EQ(kesmoSTAT_ERR_UNAVAIL_FILE,
            kesmoGenSendCmd("", 0, 5.0f, kesmoCMD_STATUS, &list, &status_));
  ASSERT_NE(nullptr, status_.replyData[0]) << "a refusal is still a reply";
  EXPECT_EQ(nullptr, std::strstr(status_.replyData[0], "FileStatus"));
  EXPECT_TRUE(kesmoLogCodeInStatus(&status_, kesmoLOG_UNAVAIL_FILE));
}

// The argument after the empty string turns versioning off when it is 1. The first two calls pass
// 0 and create versions 1 and 2; the third passes 1 and overwrites version 2. That is why version
// 1 still holds the first frame and no directory 3 exists.
TEST_F(KesmoServerTest, ArchivedFilesComeBackAndVersionsGrowUnlessVersioningIsOff) {
  const std::string frame = work_ + "/QEV.2010-05-03T01:02:03.fits";
  writeFile(frame, "first frame");
  ASSERT_EQ(0, kesmoArchive("SRV_TEST", -1, 10.0f, frame.c_str(), "", 0, 1, &status_))
      << status_.message;
  writeFile(frame, "second frame");
  ASSERT_EQ(0, kesmoArchive("SRV_TEST", -1, 10.0f, frame.c_str(), "", 0, 1, &status_));
  writeFile(frame, "second frame, replaced");
  ASSERT_EQ(0, kesmoArchive("SRV_TEST", -1, 10.0f, frame.c_str(), "", 1, 1, &status_));

  const std::string out = work_ + "/out";
  fs::create_directory(out);
  std::string stored;
  // The file id is the archived name without .fits; the dot after QEV belongs to the id and stays.
  ASSERT_EQ(0, retrieve("QEV.2010-05-03T01:02:03", 1, out, stored)) << status_.message;
  EXPECT_EQ(out + "/QEV.2010-05-03T01:02:03.fits", stored);
  EXPECT_EQ("first frame", readFile(stored));
  // Version -1 asks for the newest version, here 2 with its replaced content.
  ASSERT_EQ(0, retrieve("QEV.2010-05-03T01:02:03", -1, out, stored));
  EXPECT_EQ("second frame, replaced", readFile(stored));
  EXPECT_FALSE(fs::exists(server_.root() + "/KEST01/QEV.2010-05-03T01:02:03/3"));
}

TEST_F(KesmoServerTest, GenericSendCanKeepTheFileCompressed) {
  const std::string log = work_ + "/night.log";
  std::string content;
  // Two hundred similar lines give the compression something to shorten.
  for (int i = 0; i < 200; ++i) content += "line " + std::to_string(i) + " of the night log\n";
  writeFile(log, content);
  kesmoParList list;
  kesmoResetParArray(&list);
  kesmoAddParAndVal(&list, "no_versioning", "1");
  kesmoAddParAndVal(&list, "compression", "compress");
  kesmoAddParAndVal(&list, "compression_ext", "Z");
  ASSERT_EQ(0, kesmoGenSendData("SRV_TEST", -1, kesmoCMD_ARCHIVE, 10.0f, log.c_str(),
                                "application/octet-stream", &list, &status_))
      << status_.message;
  // The id keeps .log, unlike .fits in the test above, so it names the directory in full. The
  // stored name gains .Z from the compression_ext parameter.
  const std::string kept = server_.root() + "/KEST01/night.log/1/night.log.Z";
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(content, uncompressed(kept));
}

// Two failures that must stay distinguishable: an empty file exists but is rejected as a bad file,
// while a missing one is a local input error.
TEST_F(KesmoServerTest, EmptyFilesAreRejectedAsBadFiles) {
  const std::string empty = work_ + "/empty.fits";
  writeFile(empty, "");
  EXPECT_EQ(kesmoSTAT_ERR_BAD_FILE,
            kesmoArchive("SRV_TEST", -1, 10.0f, empty.c_str(), "", 1, 1, &status_));
  EXPECT_TRUE(kesmoLogCodeInStatus(&status_, kesmoLOG_BAD_FILE));
  EXPECT_EQ(kesmoSTAT_ERR_LOCAL_IO,
            kesmoArchive("SRV_TEST", -1, 10.0f, (work_ + "/missing").c_str(), "", 1, 1, &status_));
}

TEST_F(KesmoServerTest, RetrievalTargetIsADirectoryOrAFileInOne) {
  server_.addFile("D1", "ABC", 1, "ABC.fits.Z", "compressed bytes");
  std::string stored;
  ASSERT_EQ(0, retrieve("ABC", 0, work_, stored)) << status_.message;
  EXPECT_EQ(work_ + "/ABC.fits.Z", stored);
  // The target does not exist yet but its directory does, so its last part is taken as the file
  // name. The content stays compressed although this name has lost the .Z.
  ASSERT_EQ(0, retrieve("ABC", 0, work_ + "/D1_ABC_1", stored));
  EXPECT_EQ(work_ + "/D1_ABC_1", stored);
  EXPECT_EQ("compressed bytes", readFile(stored))
      << "a named target keeps the archive's content as it is";

  // Here the parent directory is missing too, so there is nowhere to write, and this is a local
  // error rather than an unavailable file.
  EXPECT_EQ(kesmoSTAT_ERR_LOCAL_IO, retrieve("ABC", 0, work_ + "/no/such/dir/x", stored));
  EXPECT_EQ("", stored);
  EXPECT_EQ(kesmoSTAT_ERR_UNAVAIL_FILE, retrieve("ABC", 7, work_, stored));
  EXPECT_EQ("", stored);
  // Runs after successful and failed retrievals alike, so a leftover of either would be seen:
  // names that begin with a dot are the partial files.
  for (const auto& entry : fs::directory_iterator(work_)) {
    EXPECT_NE('.', entry.path().filename().string()[0]) << "partial file left: " << entry.path();
  }
}

TEST_F(KesmoServerTest, ServerFileNamesThatLeaveTheTargetAreRefused) {
  // The name holds no slash, yet two dots in a row are enough for refusal. addFile writes straight
  // into the tree, so the server offers the name as it stands.
  server_.addFile("D1", "EVIL", 1, "a..b", "x");
  std::string stored;
  EXPECT_EQ(kesmoSTAT_ERR_BAD_FILE, retrieve("EVIL", 0, work_, stored));
  EXPECT_EQ("", stored);
  EXPECT_TRUE(fs::is_empty(work_));
}

// The list holds a port where nothing listens, a live server without the file and a live server
// with it. A retrieval has to pass the first two to succeed.
TEST_F(KesmoServerTest, TheListIsTriedInOrderPastDownServersAndServersWithoutTheFile) {
  KesmoServerProcess other;
  other.addFile("D9", "ONLY_THERE", 1, "ONLY_THERE.fits", "from the second server");
  const std::string list = "127.0.0.1:" + std::to_string(KesmoServerProcess::unusedPort()) + "," +
                           server_.address() + "," + other.address();
  ASSERT_EQ(0, kesmoParseSrvListId("CLUSTER", list.c_str()));
  char name[1024];
  ASSERT_EQ(0, kesmoRetrieve2File("CLUSTER", -1, 10.0f, "ONLY_THERE", 0, nullptr, nullptr,
                                  work_.c_str(), name, sizeof(name), &status_))
      << status_.message;
  EXPECT_EQ("from the second server", readFile(name));
  // One logged request shows that this server was asked once and that the search then moved on to
  // the next.
  EXPECT_EQ(1u, server_.requests().size()) << "the first live server was asked first";

  // One server in the list is still down, but live ones answered that they lack the file, so the
  // result is unavailable file and not no server.
  EXPECT_EQ(kesmoSTAT_ERR_UNAVAIL_FILE,
            kesmoRetrieve2File("CLUSTER", -1, 10.0f, "NOWHERE", 0, nullptr, nullptr, work_.c_str(),
                               name, sizeof(name), &status_));
  // With both live servers stopped nothing in the list can answer, and only now does the code
  // become no server.
  other.stop();
  server_.stop();
  EXPECT_EQ(kesmoSTAT_ERR_NO_SERVER, kesmoStatus("CLUSTER", -1, 5.0f, &status_));
  EXPECT_TRUE(kesmoLogCodeInStatus(&status_, kesmoLOG_NO_SERVER));
}

TEST_F(KesmoServerTest, ANameThatDoesNotFitTheBufferStoresNothing) {
  server_.addFile("D1", "ABC", 1, "ABC.fits", "data");
  // Eight bytes cannot hold the result, as "/ABC.fits" alone has nine characters before its
  // directory is added. The call must then leave neither a name nor a file.
  char name[8];
  EXPECT_EQ(kesmoSTAT_ERR_ARGS,
            kesmoRetrieve2File("SRV_TEST", -1, 10.0f, "ABC", 0, nullptr, nullptr, work_.c_str(),
                               name, sizeof(name), &status_));
  EXPECT_STREQ("", name);
  EXPECT_TRUE(fs::is_empty(work_));
}

}  // namespace

namespace {

// std::system returns a wait status, so WEXITSTATUS takes the exit code out of it. The help case
// can compare directly, since a normal exit with 0 gives 0.
TEST(KesmoServerProgram, ExplainsItselfAndRefusesBadUsage) {
  const std::string server = KesmoServerProcess::serverBinary();
  EXPECT_EQ(0, std::system((server + " --help > /dev/null").c_str()));
  EXPECT_EQ(2, WEXITSTATUS(std::system((server + " --port 1 2> /dev/null").c_str())))
      << "--root is required";
  EXPECT_EQ(2, WEXITSTATUS(std::system((server + " --root /tmp --bogus 2> /dev/null").c_str())));
}

}  // namespace
