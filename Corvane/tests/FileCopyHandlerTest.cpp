// File copies between this host and the fixture's FTP servers: local copies,
// downloads, uploads (also of a third host's file), and what a failure leaves behind.
#include "FileCopyHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "ChildProcess.h"
#include "Files.h"
#include "FtpTestSupport.h"
#include "LogCapture.h"
#include "WaitFor.h"

namespace {

using corvanetest::nodeName;
using testsupport::entryNames;
using testsupport::FtpServer;
using testsupport::LogCapture;
using testsupport::readFile;
using testsupport::writeFile;

class FileCopyHandlerTest : public corvanetest::FtpSuite {
 protected:
  void SetUp() override {
    FtpSuite::SetUp();
    // A skip inside the base SetUp only returns from that function, so without this check the
    // lines below would go on to use servers that were not started.
    if (IsSkipped()) return;
    ::mkdir(other("/data").c_str(), 0755);
    writeFile(other("/data/a.fits"), "frame-a");
    // Blank, "#", ";" and "?" have a meaning of their own in a URL, so this file is found only if
    // the path is escaped before the transfer.
    writeFile(other("/data/a b#1;x?.fits"), "odd name");
    writeFile(other("/data/empty.fits"), "");
    writeFile(local_.file("src.fits"), "local frame");
    writeFile(local_.file("empty.fits"), "");
  }
  // The fetch directories of third-host uploads.
  static std::vector<std::string> fetchDirectories() {
    // The tests compare this list before and after an upload instead of expecting it to be empty,
    // because older directories may be lying in /tmp. Another process fetching at the same moment
    // would upset the comparison.
    std::vector<std::string> found;
    for (const std::string& name : entryNames("/tmp"))
      if (name.rfind("FileCopyHandler.", 0) == 0) found.push_back(name);
    return found;
  }
};

// One getFile call and what it must leave behind. The "%s" in `logged` stands for the full origin
// path, which is known only once local_ exists.
struct GetCase {
  const char* name;
  bool local;          // this host, else the other host
  std::string origin;  // local: below local_, remote: path on the server
  std::string target;  // below local_
  int result;
  const char* content;  // expected target content; nullptr: no target file
  const char* logged;
};

TEST_F(FileCopyHandlerTest, GetFileCopiesLocallyOrDownloads) {
  // Empty sources differ by kind: a local one is a failure, while a remote one succeeds with
  // result 0 but leaves no target and does not set the size. A caller that needs the file cannot
  // rely on the result alone.
  const GetCase cases[] = {
      {"local copy", true, "src.fits", "copy.fits", 0, "local frame",
       "File transfer of %s succeeded"},
      {"empty local source", true, "empty.fits", "copy-empty.fits", -1, nullptr,
       "File transfer of %s failed"},
      {"missing local source", true, "none.fits", "copy-none.fits", -1, nullptr,
       "A problem occured when opening  %s"},
      {"missing target directory", true, "src.fits", "no/dir/copy.fits", -1, nullptr,
       "File transfer of %s failed"},
      {"absolute remote path", false, "/data/a.fits", "a.fits", 0, "frame-a",
       "File transfer of %s from 127.0.0.2 succeeded"},
      {"relative remote path", false, "data/a.fits", "a2.fits", 0, "frame-a",
       "File transfer of %s from 127.0.0.2 succeeded"},
      {"name with blank, #, ; and ?", false, "/data/a b#1;x?.fits", "odd.fits", 0, "odd name",
       "succeeded"},
      {"empty remote file", false, "/data/empty.fits", "empty-dl.fits", 0, nullptr,
       "File transfer of %s from 127.0.0.2 succeeded"},
      {"missing remote file", false, "/data/none.fits", "none-dl.fits", -1, nullptr,
       "Transfer failed for %s from 127.0.0.2 Error 78"},
  };
  for (const GetCase& c : cases) {
    // Local names are placed below local_, while remote ones go to the server unchanged, so
    // "data/a.fits" also tests a path without a leading "/".
    const std::string origin = c.local ? local_.file(c.origin) : c.origin;
    const std::string target = local_.file(c.target);
    // No transfer can produce -7, so finding it afterwards proves that getFile left the size
    // alone.
    int32_t size = -7;
    LogCapture log;
    FileCopyHandler handler;
    EXPECT_EQ(c.result,
              handler.getFile(c.local ? nodeName() : FtpServer::OTHER_HOST, origin, target, size))
        << c.name << log.text();
    std::string logged = c.logged;
    const size_t at = logged.find("%s");
    // Entries without "%s", such as plain "succeeded", are searched for as they stand.
    if (at != std::string::npos) logged.replace(at, 2, origin);
    EXPECT_TRUE(log.has(logged)) << c.name << ": " << logged << "\n" << log.text();
    struct stat st;
    if (c.content) {
      EXPECT_EQ(c.content, readFile(target)) << c.name;
      EXPECT_EQ(static_cast<int32_t>(std::string(c.content).size()), size) << c.name;
    } else {
      EXPECT_NE(0, ::stat(target.c_str(), &st)) << c.name;
      EXPECT_EQ(-7, size) << c.name;
    }
  }
  // Nothing half-written stays beside the targets.
  for (const std::string& name : entryNames(local_.path()))
    EXPECT_EQ(std::string::npos, name.find(".part")) << name;
}

TEST_F(FileCopyHandlerTest, UploadCreatesMissingRemoteDirectories) {
  int32_t size = 0;
  FileCopyHandler handler;
  ASSERT_EQ(0, handler.uploadFile(FtpServer::OTHER_HOST, nodeName(), local_.file("src.fits"),
                                  "/pkg/P1/SCIENCE/up load.fits", size));
  // "local frame" has 11 characters; the starting value of 0 shows that the upload set the size.
  EXPECT_EQ(11, size);
  EXPECT_EQ("local frame", readFile(other("/pkg/P1/SCIENCE/up load.fits")));
  // The server's own listing, through curl's command line.
  std::string listing;
  ASSERT_EQ(0, testsupport::runProgram({"/usr/bin/curl", "-s", "-l", "--netrc-file",
                                        home_.file(".netrc"), "ftp://127.0.0.2/pkg/P1/SCIENCE/"},
                                       "", &listing));
  EXPECT_NE(std::string::npos, listing.find("up load.fits")) << listing;
}

// The file travels in two steps, from the third host into a private directory here and from there
// to the other host. The first argument of uploadFile is the receiving host and the second the one
// holding the file.
TEST_F(FileCopyHandlerTest, UploadOfAThirdHostsFileFetchesItPrivatelyAndRemovesTheCopy) {
  ::mkdir(third("/src").c_str(), 0755);
  writeFile(third("/src/t.fits"), "third host frame");
  writeFile(third("/src/e.fits"), "");
  const std::vector<std::string> before = fetchDirectories();
  // The empty file is included because a plain download of one leaves no local target, and yet it
  // has to arrive on the other host.
  for (const char* name : {"t.fits", "e.fits"}) {
    int32_t size = -1;
    LogCapture log;
    FileCopyHandler handler;
    ASSERT_EQ(0, handler.uploadFile(FtpServer::OTHER_HOST, FtpServer::THIRD_HOST,
                                    std::string("/src/") + name, std::string("/pkg/") + name, size))
        << log.text();
    EXPECT_EQ(readFile(third(std::string("/src/") + name)),
              readFile(other(std::string("/pkg/") + name)));
  }
  EXPECT_EQ(before, fetchDirectories());

  // A failed fetch ends the upload: a local file that happens to have the remote path
  // is not sent.
  const std::string lookalike = local_.file("lookalike.fits");
  // This path exists on this host but not on the third one. If the upload went on after the failed
  // fetch using the original path, it would find this file and send the wrong data.
  writeFile(lookalike, "must not travel");
  int32_t size = -1;
  LogCapture log;
  FileCopyHandler handler;
  EXPECT_EQ(-1, handler.uploadFile(FtpServer::OTHER_HOST, FtpServer::THIRD_HOST, lookalike,
                                   "/pkg/lookalike.fits", size));
  EXPECT_TRUE(log.has("Could not get " + lookalike + " from 127.0.0.3")) << log.text();
  struct stat st;
  EXPECT_NE(0, ::stat(other("/pkg/lookalike.fits").c_str(), &st));
  EXPECT_EQ(before, fetchDirectories());
}

TEST_F(FileCopyHandlerTest, NetrcReadableByOthersIsNotUsed) {
  // Mode 0640 lets the group read the file, which is enough for its logins to be ignored. The
  // transfer then fails instead of using them with just a warning.
  FtpServer::writeNetrc(home_.path(), 0640);
  int32_t size = 0;
  LogCapture log;
  FileCopyHandler handler;
  EXPECT_EQ(-1,
            handler.getFile(FtpServer::OTHER_HOST, "/data/a.fits", local_.file("a.fits"), size));
  EXPECT_TRUE(log.has(home_.file(".netrc") +
                      " is accessible by group or others: not using its "
                      "logins (chmod 600 " +
                      home_.file(".netrc") + ")"))
      << log.text();
  EXPECT_TRUE(log.has("Transfer failed for /data/a.fits from 127.0.0.2 Error 67")) << log.text();
}

class CutOffDownloadTest : public corvanetest::FtpSuite {
 protected:
  // Replaces the base SetUp instead of extending it, because the limit has to be passed when the
  // servers are started.
  void SetUp() override {
    testsupport::FtpServer::Options options;
    options.sendLimit = 256 * 1024;
    start(options);
  }
};

TEST_F(CutOffDownloadTest, ServerStoppedMidwayLeavesNoTarget) {
  ::mkdir(other("/big").c_str(), 0755);
  // At 8 MiB the file is 32 times the sendLimit of 256 KiB. The test needs the transfer to be
  // still under way when the server is stopped.
  writeFile(other("/big/b.fits"), std::string(8 * 1024 * 1024, 'x'));
  const std::string target = local_.file("b.fits");
  int result = 0;
  // getFile blocks until the transfer ends, so it runs in its own thread while this one watches
  // the directory. `result` is shared without a lock and may be read only after the join.
  std::thread transfer([&] {
    int32_t size = 0;
    FileCopyHandler handler;
    result = handler.getFile(FtpServer::OTHER_HOST, "/big/b.fits", target, size);
  });
  // Data are arriving under a temporary name.
  const bool arriving = testsupport::waitFor([&] {
    for (const std::string& name : entryNames(local_.path()))
      if (name.find(".part") != std::string::npos) return true;
    return false;
  });
  server_->kill();
  // The join comes before the assertion: ASSERT_TRUE returns on failure, and destroying a thread
  // that is still joinable would end the whole test process.
  transfer.join();
  ASSERT_TRUE(arriving);
  EXPECT_EQ(-1, result);
  // Neither b.fits nor the ".part" file remains, so a broken download cannot be mistaken for a
  // complete one.
  EXPECT_TRUE(entryNames(local_.path()).empty());
}

}  // namespace
