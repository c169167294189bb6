// The on-line archive road under load: 500 frames of 1 MB from pelnovemc through quz to
// one subscriber, all on one file system, against a bare loop that does the server's
// own work on the same files (copy, keyword update and checksum with cfitsio, chmod).
// Rounds of the two alternate; the medians give the one result line on standard
// output, the rounds go to standard error.
#include <algorithm>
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

// Looks up the effective user, the one the child processes run as, so that USER and the user@host
// addresses in main agree. Without a password entry it falls back to "nobody".
std::string ownUser() {
  struct passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "nobody";
}

size_t countBulks(const std::string& dir) {
  size_t n = 0;
  // The size test comes first because compare would throw for a name shorter than the suffix; it
  // also leaves out a file called just ".bulk".
  for (const std::string& e : testsupport::entryNames(dir))
    if (e.size() > 5 && e.compare(e.size() - 5, 5, ".bulk") == 0) ++n;
  return n;
}

// The server's own work on one frame, without the transport.
bool bareWork(const std::string& source, const std::string& target, int index) {
  std::error_code error;
  // The copy takes over the source's mode, which is 0444 for a fresh frame, so it has to be made
  // writable before cfitsio can open it READWRITE.
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) return false;
  ::chmod(target.c_str(), 0664);
  fitsfile* fp = nullptr;
  // cfitsio calls do nothing once status is above zero, so a failed open or update carries through
  // to the final test without a check after each call.
  int status = 0;
  fits_open_file(&fp, target.c_str(), READWRITE, &status);
  const std::string orig = "frame" + std::to_string(index) + ".fits";
  fits_update_key_str(fp, "ORIGFILE", orig.c_str(), "Original File Name", &status);
  fits_update_key_str(fp, "ARCFILE", "KVT.archive.fits", "Archive File Name", &status);
  // The checksum covers the header too, so it must follow both keyword updates.
  fits_write_chksum(fp, &status);
  // Closing gets a status of its own, so an error while flushing is seen apart from an earlier
  // one.
  int closeStatus = 0;
  fits_close_file(fp, &closeStatus);
  ::chmod(target.c_str(), 0444);
  return status == 0 && closeStatus == 0;
}

// Takes a copy, so sorting leaves the caller's rounds in order. Values 4, 1, 3, 2 give (2 + 3) / 2
// = 2.5; five values give the third. The list must not be empty, which main ensures by running at
// least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void emptyDirectory(const std::string& dir) {
  for (const std::string& e : testsupport::entryNames(dir))
    std::filesystem::remove_all(dir + "/" + e);
}

// One pass of the bare loop over every frame; its seconds, or a negative value.
double bareRound(const std::vector<std::string>& frames, const std::string& dir) {
  emptyDirectory(dir);
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < frames.size(); ++i)
    if (!bareWork(frames[i], dir + "/" + std::to_string(i) + ".fits", static_cast<int>(i)))
      return -1;
  return seconds(start);
}

// Hands every frame to the supplier and waits until the subscriber holds them all.
double roadRound(const std::vector<std::string>& frames, const testsupport::TempDir& dir) {
  emptyDirectory(dir / "data");
  emptyDirectory(dir / "sub");
  // The supplier hands each file back writable; it takes read-only ones only.
  for (const std::string& f : frames) ::chmod(f.c_str(), 0444);
  const Clock::time_point start = Clock::now();
  for (const std::string& f : frames) {
    // Keeps only the file name: ".../inst/frame7.fits" becomes "pickup/frame7.fits". A link leaves
    // the frame itself in inst for the next round; a name still present in pickup makes symlink
    // fail and ends the round.
    const std::string link = dir / ("pickup/" + f.substr(f.rfind('/') + 1));
    if (::symlink(f.c_str(), link.c_str()) != 0) return -1;
  }
  // The count can start from zero only because sub was emptied above; .bulk files left from an
  // earlier round would end the wait too soon.
  const bool done = testsupport::waitFor([&] { return countBulks(dir / "sub") >= frames.size(); },
                                         std::chrono::seconds(600));
  if (!done) {
    std::fprintf(stderr, "quz_bench: only %zu frames reached the subscriber\n",
                 countBulks(dir / "sub"));
    return -1;
  }
  return seconds(start);
}

}  // namespace

int main() {
  // QUZ_BENCH_FRAMES shows how the cost per frame grows with the waiting messages.
  const char* count = std::getenv("QUZ_BENCH_FRAMES");
  const int FRAMES = count ? std::atoi(count) : 500;
  const char* rounds = std::getenv("QUZ_BENCH_ROUNDS");
  // Text that is not a number reads as 0 and is raised to 1, so the medians have a value to work
  // on.
  const int ROUNDS = rounds ? std::max(1, std::atoi(rounds)) : 5;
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

  std::fprintf(stderr, "writing %d frames of %ld bytes\n", FRAMES, FRAME_BYTES);
  std::vector<std::string> frames;
  for (int i = 0; i < FRAMES; ++i) {
    quztest::Frame f;
    f.mjd = 61027.1 + i * 1e-4;
    f.bytes = FRAME_BYTES;
    frames.push_back(dir / ("inst/frame" + std::to_string(i) + ".fits"));
    if (quztest::writeFrame(frames.back(), f) != 0) return 1;
    ::chmod(frames.back().c_str(), 0444);
  }

  testsupport::ChildProcess::Options o;
  o.outputPath = dir / "quz.out";
  o.workingDirectory = dir.path();
  testsupport::ChildProcess quz({QUZ_BIN, "-quzdata", dir / "data", "-polldir", dir / "quz",
                                 "-baddir", dir / "bad", "-logpath", dir / "log"},
                                o);
  // Both subscription files appear under their final names only when complete, so the server
  // polling this directory cannot read half of one.
  testsupport::writeFileAtomically(dir / "quz/.rcp,1,0,xxx,sub,QUZ-benchhost.ctrl",
                                   "sub\t" + ownUser() + "@benchhost:" + (dir / "sub") + "\n",
                                   0600);
  testsupport::writeFileAtomically(dir / "quz/.rcp,2,0,xxx,sub,QUZ-benchhost.plain",
                                   "SUBSCRIBE\tbench\t200\t1\t0\t0\t0\t*\t*\t*\t", 0600);
  o.outputPath = dir / "pel.out";
  // The options object is reused, so this setting reaches the supplier but not the server started
  // before it.
  o.environment["QUZ_CONFIG"] = ownUser() + "@benchhost:" + (dir / "quz");
  testsupport::ChildProcess pel({PELNOVEMC_BIN, "-quzhost", "benchhost", "-quzdata", dir / "data",
                                 "-polldir", dir / "pickup", "-logpath", dir / "log"},
                                o);
  // Registration is awaited before the first round so that start-up time stays out of the figures.
  // The access test spares a grep on a file that does not exist yet.
  if (!testsupport::waitFor([&] {
        return ::access((dir / "quz/quz.clients").c_str(), R_OK) == 0 &&
               std::system(("grep -q PELNOVEMC '" + (dir / "quz/quz.clients") + "'").c_str()) == 0;
      })) {
    std::fprintf(stderr, "quz_bench: the supplier did not register\n%s\n",
                 testsupport::readFile(dir / "pel.out").c_str());
    return 1;
  }
  std::vector<double> bare, road;
  for (int r = 0; r < ROUNDS; ++r) {
    bare.push_back(bareRound(frames, dir / "bare"));
    road.push_back(roadRound(frames, dir));
    if (bare.back() < 0 || road.back() < 0) return 1;
    std::fprintf(stderr, "round %d: road %.2f s, bare loop %.2f s\n", r + 1, road.back(),
                 bare.back());
  }
  pel.stop();
  quz.stop();
  // With 500 frames, medians of 10 s for the road and 5 s for the loop give 50 and 100 frames/s, a
  // ratio of 0.50.
  const double roadRate = FRAMES / median(road), bareRate = FRAMES / median(bare);
  std::printf(
      "on-line archive road, %d frames of 1 MB: project %.0f frames/s, bare loop %.0f frames/s, "
      "ratio %.2f (goal \u2265 0.5)\n",
      FRAMES, roadRate, bareRate, roadRate / bareRate);
  return 0;
}
