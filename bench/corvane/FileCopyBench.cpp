// Forty files of 25 MB through FileCopyHandler against the FTP fixture (download,
// then upload), and the curl command line on the same files and server: MB/s of
// each and their ratio, one result line each. Needs root, as the fixture does.
#include <sys/stat.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "ChildProcess.h"
#include "FileCopyHandler.h"
#include "FtpServer.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using testsupport::FtpServer;

constexpr int FILES = 40;
constexpr size_t FILE_BYTES = 25u * 1000 * 1000;

// Counts decimal megabytes: 40 files of 25,000,000 bytes are 1000 MB, so 10 seconds give 100 MB/s.
// FILE_BYTES being size_t keeps the product out of int arithmetic.
double megabytesPerSecond(double elapsed) { return FILES * FILE_BYTES / 1e6 / elapsed; }

bool runCurl(const std::vector<std::string>& args) {
  // The two flags silence the progress meter but keep error messages, which are printed only if
  // the run fails.
  std::vector<std::string> argv{"/usr/bin/curl", "-s", "-S"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  if (testsupport::runProgram(argv, "", &output, 120000) == 0) return true;
  std::fprintf(stderr, "curl failed: %s\n", output.c_str());
  return false;
}

}  // namespace

int main() {
  const bench::BenchLog log("corvane_filecopy_bench");
  std::string why;
  if (!FtpServer::available(why)) {
    // A missing fixture counts as a skip with exit code 0, while a failed transfer further down
    // ends the run with 1.
    log.result("FileCopyHandler download and upload: skipped: " + why);
    return 0;
  }
  testsupport::TempDir home("bench-home");
  testsupport::ScopedEnv homeEnv("HOME", home.path());
  testsupport::TempDir local("bench-local");
  FtpServer server;
  // The login goes into the temporary HOME set above; curl is pointed at the same file by its
  // path.
  FtpServer::writeNetrc(home.path());
  const std::string netrc = home.file(".netrc");
  // The served directory is reachable on the local disk, so the source files are written there
  // directly, before any timing starts.
  const std::string remote = server.root(FtpServer::OTHER_HOST);
  ::mkdir((remote + "/bench").c_str(), 0755);
  {
    std::vector<char> block(1 << 20);
    // Varies the bytes, so that the files are not one repeated value.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (int i = 0; i < FILES; ++i) {
      std::ofstream out(remote + "/bench/f" + std::to_string(i) + ".fits", std::ios::binary);
      // The block is 1,048,576 bytes, so a file takes 24 writes: 23 full ones and a last one that
      // std::min cuts to 882,752 bytes, for exactly 25,000,000.
      for (size_t done = 0; done < FILE_BYTES; done += block.size())
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), FILE_BYTES - done)));
    }
  }
  const std::string host = FtpServer::OTHER_HOST;
  struct utsname names;
  ::uname(&names);
  const std::string here = names.nodename;
  // Done before the clock starts, and released after the upload time is taken, so neither counts
  // in the rates.
  if (FileCopyHandler::globalInit() != 0) return 1;

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < FILES; ++i) {
    // A new handler for each file, created within the timed loop, matches curl, which starts a new
    // process for each file.
    FileCopyHandler handler;
    int32_t size = 0;
    const std::string name = "f" + std::to_string(i) + ".fits";
    if (handler.getFile(host, "/bench/" + name, local.file("h" + name), size) != 0) return 1;
  }
  const double handlerDown = bench::secondsSince(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < FILES; ++i) {
    FileCopyHandler handler;
    int32_t size = 0;
    const std::string name = "f" + std::to_string(i) + ".fits";
    // Sends the files that the download loop stored under the prefix h, so that loop has to run
    // first. The curl loops depend on each other in the same way through the prefix c.
    if (handler.uploadFile(host, here, local.file("h" + name), "/up/h/" + name, size) != 0)
      return 1;
  }
  const double handlerUp = bench::secondsSince(start);
  FileCopyHandler::globalRelease();

  start = std::chrono::steady_clock::now();
  for (int i = 0; i < FILES; ++i) {
    const std::string name = "f" + std::to_string(i) + ".fits";
    if (!runCurl({"--netrc-file", netrc, "-o", local.file("c" + name),
                  "ftp://" + host + "/bench/" + name}))
      return 1;
  }
  const double curlDown = bench::secondsSince(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < FILES; ++i) {
    const std::string name = "f" + std::to_string(i) + ".fits";
    // The directory /up/c is not created by this program, so curl is told to make missing
    // directories itself.
    if (!runCurl({"--netrc-file", netrc, "--ftp-create-dirs", "-T", local.file("c" + name),
                  "ftp://" + host + "/up/c/" + name}))
      return 1;
  }
  const double curlUp = bench::secondsSince(start);

  const std::string files =
      std::to_string(FILES) + " files of " + std::to_string(FILE_BYTES / 1000000) + " MB";
  log.result(bench::resultLine("FileCopyHandler download, " + files,
                               megabytesPerSecond(handlerDown), "curl",
                               megabytesPerSecond(curlDown), "MB/s"));
  log.result(bench::resultLine("FileCopyHandler upload, " + files, megabytesPerSecond(handlerUp),
                               "curl", megabytesPerSecond(curlUp), "MB/s"));
  return 0;
}
