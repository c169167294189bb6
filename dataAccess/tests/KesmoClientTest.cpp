// The archive-server client wrapper against the stand-in archive server.
#include "KesmoClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "KesmoServerProcess.h"
#include "Files.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ProgramRunner.h"
#include "UncompressListener.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

const char* const AGENT = "REP_AGENT_TEST";

class KesmoClientTest : public ::testing::Test {
 protected:
  // Ties the name AGENT to the server's address. The tests then name AGENT in each call and never
  // repeat the address, so this has to run before the first request.
  void SetUp() override { client_.setServerList(AGENT, server_.address()); }

  // The bytes the archive holds compressed as name.Z, made with the system's compress.
  std::string compressedCopy(const std::string& name, const std::string& content) {
    const std::string plain = work_.file(name);
    writeFile(plain, content);
    // On success compress replaces the plain file with one ending in .Z. The -f option makes it do
    // so even when the result is no smaller, so short contents work too.
    if (ProgramRunner::run({"compress", "-f", plain}) != 0)
      throw std::runtime_error("compress failed");
    const std::string bytes = readFile(plain + ".Z");
    // compress has already removed the plain file, so this leaves nothing of the helper's work in
    // work_.
    fs::remove(plain + ".Z");
    return bytes;
  }

  // Members are destroyed in reverse order, so the client goes first and the server it talks to
  // goes last.
  KesmoServerProcess server_;
  TempDir work_;
  TempDir target_;
  KesmoClient client_;
};

TEST_F(KesmoClientTest, RetrievesAPlainFileIntoADirectory) {
  server_.addFile("D1", "PLAIN", 1, "PLAIN.fits", "plain frame bytes");
  testsupport::LogCapture log;
  testing::internal::CaptureStdout();
  const KesmoStatus status = client_.retrieve(AGENT, "PLAIN", 1, "D1", 30, target_.path());
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(0, status.status()) << status.asString();
  EXPECT_EQ(target_.file("PLAIN.fits"), status.outFile());
  EXPECT_EQ("plain frame bytes", readFile(status.outFile()));
  EXPECT_EQ("SUCCESS", status.statusString());
  EXPECT_EQ("kest1", status.host());
  // Compared as a whole, so the progress text must be the only thing printed and must not end in a
  // newline.
  EXPECT_EQ("Requesting file from KEST node. Disk ID: D1/File ID: PLAIN/File Version: 1", printed);
  EXPECT_NE(std::string::npos,
            log.text().find("kesmoGenRetrieve2File returned 0; outfile = " + status.outFile()));
  EXPECT_NE(std::string::npos, log.text().find("Leaving KesmoClient::retrieve()"));
}

TEST_F(KesmoClientTest, CompressedFilesAreDecompressedByTheListenerOnly) {
  std::string content;
  // The 300 lines add up to 7690 bytes: 23 fixed characters per line, plus 790 digits for the
  // numbers 0 to 299.
  for (int i = 0; i < 300; ++i) content += "HIERARCH KEY" + std::to_string(i) + " = 'value'\n";
  server_.addFile("D1", "CMP", 1, "CMP.fits.Z", compressedCopy("CMP.fits", content));

  const KesmoStatus raw = client_.retrieve(AGENT, "CMP", target_.path());
  ASSERT_EQ(0, raw.status()) << raw.asString();
  EXPECT_EQ(target_.file("CMP.fits.Z"), raw.outFile())
      << "without a listener the archive's name stays";
  // Cleared away so that the check at the end of the test can only see a .Z file left by the
  // second retrieval.
  fs::remove(raw.outFile());

  UncompressListener listener;
  client_.addListener(&listener);
  // Version 0 and an empty disk mean "not given", so this asks for the same file as the short
  // overload above. The listener is the only difference between the two calls.
  const KesmoStatus status = client_.retrieve(AGENT, "CMP", 0, "", 30, target_.path());
  ASSERT_EQ(0, status.status()) << status.asString();
  EXPECT_EQ(target_.file("CMP.fits"), status.outFile());
  EXPECT_EQ(content, readFile(status.outFile()));
  EXPECT_FALSE(fs::exists(target_.file("CMP.fits.Z")));
}

TEST_F(KesmoClientTest, AFileThatDoesNotDecompressMakesTheRetrievalFail) {
  server_.addFile("D1", "BAD", 1, "BAD.fits.Z", "not compressed at all");
  UncompressListener listener;
  client_.addListener(&listener);
  const KesmoStatus status = client_.retrieve(AGENT, "BAD", 0, "", 30, target_.path());
  EXPECT_NE(0, status.status());
  EXPECT_NE(std::string::npos, status.message().find("BAD.fits.Z"));
  // The outfile already carries the name without .Z although decompression failed. A filled
  // outFile() is therefore no sign of success; callers have to look at status().
  EXPECT_EQ(target_.file("BAD.fits"), status.outFile());
}

// One row of the parameter test: the version and disk passed in, and the exact request line the
// server must have recorded for them.
struct ParameterCase {
  int version;
  const char* disk;
  const char* logged;
};

TEST_F(KesmoClientTest, SendsVersionAndDiskOnlyWhenGiven) {
  // The two versions differ in content, so the bytes retrieved show which one the server chose.
  // Without a version it serves the highest, 3.
  server_.addFile("D1", "F", 1, "F.fits", "one");
  server_.addFile("D1", "F", 3, "F.fits", "three");
  const ParameterCase cases[] = {
      {0, "", "cmd=13 client=REP_AGENT_TEST file_id=F"},
      {-2, "", "cmd=13 client=REP_AGENT_TEST file_id=F"},
      {3, "", "cmd=13 client=REP_AGENT_TEST file_id=F file_version=3"},
      {1, "D1", "cmd=13 client=REP_AGENT_TEST disk_id=D1 file_id=F file_version=1"},
  };
  // Each round retrieves to the same F.fits in target_, so a later retrieval has to replace the
  // earlier file. The row with version 1 follows three rows that stored "three" and must read back
  // "one".
  for (const ParameterCase& c : cases) {
    const KesmoStatus status = client_.retrieve(AGENT, "F", c.version, c.disk, 30, target_.path());
    EXPECT_EQ(0, status.status()) << status.asString();
    // back() is the request just made, so nothing else may talk to the server between the
    // retrieval and this check.
    EXPECT_EQ(c.logged, server_.requests().back());
    EXPECT_EQ(c.version == 1 ? "one" : "three", readFile(status.outFile()))
        << "version " << c.version;
  }
  client_.retrieve(AGENT, "F", target_.path());
  EXPECT_EQ("cmd=13 client=REP_AGENT_TEST file_id=F", server_.requests().back());
}

TEST_F(KesmoClientTest, TargetIsAnExistingDirectoryOrDirSlashName) {
  server_.addFile("D1", "T", 2, "T.fits", "target rule");
  // D1_T_2 does not exist in target_, so the last part of the path is taken as the new file's name
  // and replaces the archive's T.fits. An existing directory would have kept T.fits.
  const KesmoStatus named = client_.retrieve(AGENT, "T", 2, "D1", 30, target_.file("D1_T_2"));
  ASSERT_EQ(0, named.status()) << named.asString();
  EXPECT_EQ(target_.file("D1_T_2"), named.outFile());
  EXPECT_EQ("target rule", readFile(named.outFile()));

  // Here the parent directory is absent as well. It is not created: the call fails and reports no
  // outfile.
  const KesmoStatus nowhere =
      client_.retrieve(AGENT, "T", 2, "D1", 30, target_.file("missing/D1_T_2"));
  EXPECT_NE(0, nowhere.status());
  EXPECT_EQ("", nowhere.outFile());
}

TEST_F(KesmoClientTest, MissingFilesDownServersAndTimeOutsComeBackAsStatus) {
  UncompressListener listener;
  client_.addListener(&listener);
  const KesmoStatus missing = client_.retrieve(AGENT, "NOPE", 1, "D1", 30, target_.path());
  EXPECT_EQ(kesmoSTAT_ERR_UNAVAIL_FILE, missing.status());
  EXPECT_NE(std::string::npos, missing.message().find(kesmoLOG_UNAVAIL_FILE));
  EXPECT_EQ("", missing.outFile()) << "nothing stored, listener not called";

  // Adds a second name to the same client. AGENT keeps its own server, which the retrievals
  // further down rely on.
  client_.setServerList("DOWN", "127.0.0.1:" + std::to_string(KesmoServerProcess::unusedPort()));
  const KesmoStatus down = client_.retrieve("DOWN", "NOPE", 1, "D1", 30, target_.path());
  EXPECT_EQ(kesmoSTAT_ERR_NO_SERVER, down.status());
  EXPECT_NE(0, client_.getStatus("DOWN").status());

  server_.addFile("D1", "SLOW", 1, "SLOW.fits", "late");
  // The limits are staggered: the client gives up after 1, the server answers after 5, and the
  // test demands a return within 4 seconds. A client that waited for the answer would miss that
  // bound even if it then reported a time-out.
  server_.delay("SLOW", 5);
  const auto start = std::chrono::steady_clock::now();
  const KesmoStatus late = client_.retrieve(AGENT, "SLOW", 1, "D1", 1, target_.path());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(kesmoSTAT_ERR_TIMEOUT, late.status());
  EXPECT_NE(std::string::npos, late.message().find(kesmoLOG_TIMEOUT));

  server_.clear();
  server_.refuse("SLOW");
  EXPECT_EQ(kesmoSTAT_ERR_REFUSED,
            client_.retrieve(AGENT, "SLOW", 1, "D1", 30, target_.path()).status());
  // Covers the four failed retrievals into target_ together: not one may leave a partial or empty
  // file behind.
  EXPECT_TRUE(fs::is_empty(target_.path()));
}

TEST_F(KesmoClientTest, RestoresAStagedFileUnderTheArchivesName) {
  server_.addFile("D1", "A", 2, "A.fits", "original");
  // The staged name A##2 is deliberately unlike the archive's A.fits, so the test can tell which
  // of the two names the restored file gets.
  const std::string staged = work_.file("A##2");
  writeFile(staged, "restored from tape");
  testsupport::LogCapture log;
  const KesmoStatus status = client_.restore(AGENT, staged, "A", 2, 30);
  ASSERT_EQ(0, status.status()) << status.asString();
  // A restore sends a file to the archive and brings none back, so there is no outfile even on
  // success.
  EXPECT_EQ("", status.outFile());
  // Read straight from the server's storage: the staged bytes have replaced "original" in the
  // directory of file A, version 2.
  EXPECT_EQ("restored from tape", readFile(server_.root() + "/KEST01/A/2/A.fits"));
  EXPECT_NE(std::string::npos,
            log.text().find("Restoring file with reference File ID: A and Version: 2"));
  EXPECT_NE(std::string::npos,
            log.text().find("kesmoRestore returned status: SUCCESS. Status code: 0."));

  server_.refuse("A");
  EXPECT_EQ(kesmoSTAT_ERR_REFUSED, client_.restore(AGENT, staged, "A", 2, 30).status());
  EXPECT_NE(0, client_.restore(AGENT, work_.file("absent"), "A", 2, 30).status());
}

TEST_F(KesmoClientTest, StatusQueryReportsTheServer) {
  const KesmoStatus status = client_.getStatus(AGENT);
  ASSERT_EQ(0, status.status()) << status.asString();
  EXPECT_EQ("kest1", status.host());
  EXPECT_EQ("ONLINE", status.state());
  EXPECT_FALSE(status.version().empty());
  EXPECT_FALSE(status.date().empty());
  // Pins the order and separators of the text form. The date is not part of it, although the query
  // fills it in.
  EXPECT_EQ("status=0; statusString=SUCCESS; host=kest1; message=" + status.message() +
                "; state=ONLINE; subState=IDLE; version=" + status.version(),
            status.asString());
}

TEST(KesmoStatus, DefaultIsSuccessWithEmptyTexts) {
  const KesmoStatus status;
  EXPECT_EQ(0, status.status());
  // A default status has code 0 but an empty statusString, whereas a successful call sets SUCCESS.
  // Success should therefore be judged by the code and not by the text.
  EXPECT_EQ("status=0; statusString=; host=; message=; state=; subState=; version=",
            status.asString());
}

}  // namespace
