// The on-line archive road under load: 500 frames of 1 MB from pelnovemc through quz to
// one subscriber, all on one file system, against a bare loop that does the server's
// own work on the same files (copy, keyword update and checksum with cfitsio, chmod).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fitsio.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "QuzTestFrame.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace {

constexpr long FRAME_BYTES = 1L << 20;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string ownUser() {
  struct passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "nobody";
}

size_t countBulks(const std::string& dir) {
  size_t n = 0;
  for (const std::string& e : testsupport::entryNames(dir))
    if (e.size() > 5 && e.compare(e.size() - 5, 5, ".bulk") == 0) ++n;
  return n;
}

// The server's own work on one frame, without the transport.
bool bareWork(const std::string& source, const std::string& target, int index) {
  std::error_code error;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) return false;
  ::chmod(target.c_str(), 0664);
  fitsfile* fp = nullptr;
  int status = 0;
  fits_open_file(&fp, target.c_str(), READWRITE, &status);
  const std::string orig = "frame" + std::to_string(index) + ".fits";
  fits_update_key_str(fp, "ORIGFILE", orig.c_str(), "Original File Name", &status);
  fits_update_key_str(fp, "ARCFILE", "KVT.archive.fits", "Archive File Name", &status);
  fits_write_chksum(fp, &status);
  int closeStatus = 0;
  fits_close_file(fp, &closeStatus);
  ::chmod(target.c_str(), 0444);
  return status == 0 && closeStatus == 0;
}

}  // namespace

int main() {
  // QUZ_BENCH_FRAMES shows how the cost per frame grows with the waiting messages.
  const char* count = std::getenv("QUZ_BENCH_FRAMES");
  const int FRAMES = count ? std::atoi(count) : 500;
  testsupport::TempDir dir("quzbench");
  for (const char* d : {"data", "quz", "bad", "log", "pickup", "inst", "sub", "bare"})
    ::mkdir((dir / d).c_str(), 0755);
  ::umask(002);
  ::setenv("HOST", "benchhost", 1);
  ::setenv("USER", ownUser().c_str(), 1);
  ::setenv("QUZ_LOG", (dir / "log").c_str(), 1);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (std::string(RSH_STANDIN_BIN) + ":" + (path ? path : "/usr/bin:/bin")).c_str(),
           1);
  testsupport::writeFile(dir / "passwd", "bench\n", 0600);
  ::setenv("QUZ_PASSWD_FILE", (dir / "passwd").c_str(), 1);

  std::printf("writing %d frames of %ld bytes\n", FRAMES, FRAME_BYTES);
  std::vector<std::string> frames;
  for (int i = 0; i < FRAMES; ++i) {
    quztest::Frame f;
    f.mjd = 61027.1 + i * 1e-4;
    f.bytes = FRAME_BYTES;
    frames.push_back(dir / ("inst/frame" + std::to_string(i) + ".fits"));
    if (quztest::writeFrame(frames.back(), f) != 0) return 1;
    ::chmod(frames.back().c_str(), 0444);
  }

  const Clock::time_point bareStart = Clock::now();
  for (int i = 0; i < FRAMES; ++i)
    if (!bareWork(frames[static_cast<size_t>(i)], dir / ("bare/" + std::to_string(i) + ".fits"), i))
      return 1;
  const double bare = seconds(bareStart);

  testsupport::ChildProcess::Options o;
  o.outputPath = dir / "quz.out";
  o.workingDirectory = dir.path();
  testsupport::ChildProcess quz({QUZ_BIN, "-quzdata", dir / "data", "-polldir", dir / "quz",
                                 "-baddir", dir / "bad", "-logpath", dir / "log"},
                                o);
  testsupport::writeFileAtomically(dir / "quz/.rcp,1,0,xxx,sub,QUZ-benchhost.ctrl",
                                   "sub\t" + ownUser() + "@benchhost:" + (dir / "sub") + "\n",
                                   0600);
  testsupport::writeFileAtomically(dir / "quz/.rcp,2,0,xxx,sub,QUZ-benchhost.plain",
                                   "SUBSCRIBE\tbench\t200\t1\t0\t0\t0\t*\t*\t*\t", 0600);
  o.outputPath = dir / "pel.out";
  o.environment["QUZ_CONFIG"] = ownUser() + "@benchhost:" + (dir / "quz");
  testsupport::ChildProcess pel({PELNOVEMC_BIN, "-quzhost", "benchhost", "-quzdata", dir / "data",
                                 "-polldir", dir / "pickup", "-logpath", dir / "log"},
                                o);
  if (!testsupport::waitFor([&] {
        return ::access((dir / "quz/quz.clients").c_str(), R_OK) == 0 &&
               std::system(("grep -q PELNOVEMC '" + (dir / "quz/quz.clients") + "'").c_str()) == 0;
      })) {
    std::fprintf(stderr, "quz_bench: the supplier did not register\n%s\n",
                 testsupport::readFile(dir / "pel.out").c_str());
    std::system(("tail -n 5 '" + dir.path() + "'/log/* '" + dir.path() + "'/quz/*").c_str());
    return 1;
  }
  const Clock::time_point roadStart = Clock::now();
  for (const std::string& f : frames) {
    const std::string link = dir / ("pickup/" + f.substr(f.rfind('/') + 1));
    if (::symlink(f.c_str(), link.c_str()) != 0) return 1;
  }
  // When the supplier has handed over its last file, and when the subscriber has it.
  double supplied = 0;
  const bool done = testsupport::waitFor(
      [&] {
        if (supplied == 0 && testsupport::entryNames(dir / "pickup").empty())
          supplied = seconds(roadStart);
        return countBulks(dir / "sub") >= static_cast<size_t>(FRAMES);
      },
      std::chrono::seconds(600));
  const double road = seconds(roadStart);
  pel.stop();
  quz.stop();
  if (!done) {
    std::fprintf(stderr, "quz_bench: only %zu frames reached the subscriber\n",
                 countBulks(dir / "sub"));
    return 1;
  }
  std::printf("road: %d frames in %.2f s = %.0f frames/min\n", FRAMES, road, FRAMES * 60 / road);
  std::printf("  the supplier had handed over every file after %.2f s\n", supplied);
  std::printf("bare loop (copy, keywords, checksum, chmod): %.2f s = %.0f frames/min\n", bare,
              FRAMES * 60 / bare);
  std::printf("ratio road/bare: %.2f\n", road / bare);
  return 0;
}
