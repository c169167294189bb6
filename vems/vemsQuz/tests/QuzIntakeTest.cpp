// Frame intake: who may deliver, which files are refused with which bad-file code, the
// archive names, keywords and checksum, and the instrument's own file left alone.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "ChildProcess.h"
#include "FitsIO.h"
#include "PrivateMount.h"
#include "QuzFixture.h"
#include "TimeStamp.h"
#include "merrowPath.h"

namespace {

using quztest::contains;
using quztest::Frame;

// Each test starts a server in the fixture's directory, hands it files with deliver() and runs
// pass() so that they are taken in, then judges the outcome from the data tree, the bad tree and
// the log. SetUp pins the clock before a test starts its server, so refusals are looked for under
// bad/2026-12-18 whatever night a frame carries. archive() rebuilds the name a frame should get
// from its MJD, and key() reads keywords back from the stored copy. The numbers in bad names run
// on through a test, so those expectations depend on the order of delivery.
class QuzIntakeTest : public quztest::QuzFixture {
 protected:
  void SetUp() override {
    QuzFixture::SetUp();
    // Noon has passed: tonight is 2026-12-18.
    ::setenv("TIMESTAMP_NOW", "2026-12-18T20:00:00", 1);
  }
  std::string night(double mjd) const { return TimeStamp(mjd).getNight(); }
  // The directory is the night and the file name the exact time. A night runs from noon to noon,
  // so the two dates can differ: 61027.1 gives data/2025-12-17/KVT.2025-12-18T02:24:00.000.fits.
  std::string archive(double mjd, const std::string& id = "KVT") const {
    return dir_ / ("data/" + night(mjd) + "/" + id + "." + TimeStamp(mjd).getTimeStamp() + ".fits");
  }
  // Compared whole against expected lists, so a surplus refusal fails a test just as a missing one
  // does.
  std::vector<std::string> badFiles() const {
    return testsupport::entryNames(dir_ / "bad/2026-12-18");
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  // An unreadable file and an absent keyword both give "(none)", so a test expecting "(none)" must
  // first assert that the file exists. The text from get() is turned into a string before f is
  // destroyed.
  static std::string key(const std::string& path, const char* name) {
    std::unique_ptr<FitsIO> f(FitsIO::read(path.c_str()));
    const char* v = f ? f->get(name) : nullptr;
    return v ? v : "(none)";
  }
};

// A primary header of the given cards, then `data` zero bytes.
std::string handMadeFrame(const std::vector<std::string>& cards, size_t data) {
  // A FITS card is exactly 80 characters; a longer c would make the unsigned 80 - c.size() wrap
  // round.
  std::string header;
  for (const std::string& c : cards) header += c + std::string(80 - c.size(), ' ');
  header += "END" + std::string(77, ' ');
  // FITS headers fill whole 2880-byte blocks, padded with blanks. Five cards and END are 480
  // bytes, and (480 + 2879) / 2880 = 1 block.
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  return header + std::string(data, '\0');
}

// Opened for update, such a frame would be completed to its declared size on close.
TEST_F(QuzIntakeTest, AFrameShorterThanItsHeadersDeclareIsRefusedAsItIs) {
  // The tmpfs hides whatever the first SetUp made in dir_, which is why SetUp runs again below.
  // Its 8 MB also keep a runaway write off the real disk.
  if (!testsupport::privateMountNamespace() || !testsupport::mountTmpfs(dir_.path(), "8m"))
    GTEST_SKIP() << "no private mount namespace with tmpfs here";
  SetUp();  // the fixture's directories, now on the small disk
  server();
  // Fixed-format card: the keyword padded to 8, "= ", then the value right-aligned to end in
  // column 30. A value over 20 characters would wrap the padding count.
  auto card = [](const char* key, const std::string& value) {
    std::string c = key;
    c.resize(8, ' ');
    return c + "= " + std::string(20 - value.size(), ' ') + value;
  };
  const std::vector<std::string> common = {card("SIMPLE", "T"), card("BITPIX", "8"),
                                           card("MJD-OBS", "61027.1")};
  // Inserts after SIMPLE and BITPIX and before MJD-OBS, because FITS demands that NAXIS and the
  // NAXISn cards follow BITPIX directly.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> cards = common;
    cards.insert(cards.begin() + 2, extra.begin(), extra.end());
    return cards;
  };
  // Three ways to fall short: a header alone that declares about 100 GB; 2880 declared data bytes
  // of which the cut at 3000 leaves 120; and axes whose product, 6.4e28, does not fit in 64 bits,
  // so a wrapped size could look harmless.
  const struct {
    const char* file;
    std::string content;
  } cases[] = {
      {"huge.fits", handMadeFrame(with({card("NAXIS", "1"), card("NAXIS1", "99999999999")}), 0)},
      {"cut.fits",
       handMadeFrame(with({card("NAXIS", "1"), card("NAXIS1", "2880")}), 2880).substr(0, 3000)},
      {"overflow.fits",
       handMadeFrame(with({card("NAXIS", "3"), card("NAXIS1", "4000000000"),
                           card("NAXIS2", "4000000000"), card("NAXIS3", "4000000000")}),
                     0)},
  };
  std::vector<std::string> expected;
  int n = 0;
  for (const auto& c : cases) {
    const std::string source = dir_ / (std::string("inst/") + c.file);
    testsupport::writeFile(source, c.content, 0444);
    deliver("PELNOVEMC-x", "KVT", FITSFRAME, c.file, source);
    pass();
    const std::string bad = "EFITS-KVT-" + std::to_string(++n) + "-" + c.file;
    expected.push_back(bad);
    struct stat st;
    ASSERT_EQ(0, ::stat((dir_ / ("bad/2026-12-18/" + bad)).c_str(), &st)) << log();
    // The refused file must keep its delivered length, neither padded nor cut: cut.fits stays at
    // 3000 bytes.
    EXPECT_EQ(static_cast<off_t>(c.content.size()), st.st_size) << c.file;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, badFiles()) << log();
  // The three frames share one MJD-OBS, so this single name covers them all.
  EXPECT_FALSE(exists(archive(61027.1)));
  struct statvfs disk;
  ASSERT_EQ(0, ::statvfs(dir_.path().c_str(), &disk));
  // The three files come to under 9 kB, so more than 6 MiB must still be free. Padding huge.fits
  // to its declared size would have used the disk up.
  EXPECT_GT(disk.f_bfree * disk.f_frsize, 6u << 20) << "the small disk filled";
}

// One counter serves all the codes and accepted files take no number: f.fits is stored between
// EMJD number 4 and EFITS number 5.
TEST_F(QuzIntakeTest, SendersAndRefusedFilesNumberedInTheirBadNames) {
  server();
  const double mjd = 61027.1;
  // The date limits are tested at their edges: 48346.99 is refused and 48347.0 accepted, while
  // 2973484.0 is midnight of 10000-01-01, the first moment whose year needs five digits. The 0.01
  // steps, 14.4 minutes each, give the early frames different archive times.
  const struct {
    const char* sender;
    std::string content;  // "" with a frame: the frame
    double mjd;
    const char* file;
    std::string bad;  // "": accepted
  } cases[] = {
      {"PELNOVEMC-x", "", mjd, "a.fits", ""},
      {"PELNOVEMC", "", mjd + 0.01, "b.fits", "E-KVT-1-b.fits"},
      {"quzSubscribe-wshost", "", mjd + 0.02, "c.fits", "E-KVT-2-c.fits"},
      {"PELNOVEMC-x", "-", 0, "d.fits", "ENULL-KVT-3-d.fits"},
      {"PELNOVEMC-x", "", 48346.99, "e.fits", "EMJD-KVT-4-e.fits"},
      {"PELNOVEMC-x", "", 48347.0, "f.fits", ""},
      {"PELNOVEMC-x", "SIMPLE  = not a frame at all", 0, "g.fits", "EFITS-KVT-5-g.fits"},
      // Nights past 9999-12-31 cannot be written.
      {"PELNOVEMC-x", "", 1e30, "h.fits", "EMJD-KVT-6-h.fits"},
      {"PELNOVEMC-x", "", 99999999, "i.fits", "EMJD-KVT-7-i.fits"},
      {"PELNOVEMC-x", "", 2973484.0, "j.fits", "EMJD-KVT-8-j.fits"},
  };
  std::vector<std::string> expectedBad;
  for (const auto& c : cases) {
    std::string source;
    // Empty content asks for a real frame with the row's MJD, so a zero-length file has to be
    // written as "-". For rows with content of their own the MJD is unused.
    if (c.content.empty()) {
      Frame f;
      f.mjd = c.mjd;
      source = frame(c.file, f);
    } else {
      source = dir_ / (std::string("inst/") + c.file);
      testsupport::writeFile(source, c.content == "-" ? "" : c.content, 0444);
    }
    deliver(c.sender, "KVT", FITSFRAME, c.file, source);
    pass();
    // archive() is called for accepted rows alone, as an MJD like 1e30 has no name to build.
    if (c.bad.empty()) {
      EXPECT_TRUE(exists(archive(c.mjd))) << c.file << "\n" << log();
    } else {
      expectedBad.push_back(c.bad);
    }
  }
  // Delivery order is not name order: ENULL number 3 sorts after EMJD number 8.
  std::sort(expectedBad.begin(), expectedBad.end());
  EXPECT_EQ(expectedBad, badFiles()) << log();
  EXPECT_TRUE(logHas("QUZ-wshost: sender PELNOVEMC is unknown. File ")) << log();
  EXPECT_TRUE(logHas("has zero length"));
  EXPECT_TRUE(logHas("QUZ-wshost: Invalid MJD-OBS=48346.990000 for file "));
  // Refused or accepted, no delivery message may stay behind in the poll directory.
  EXPECT_TRUE(testsupport::entryNames(dir_ / "poll").empty() ||
              testsupport::entryNames(dir_ / "poll") == std::vector<std::string>{"quz.clients"});
}

// Of the five outputs only QUZ_FRAME_BAD refuses the frame; a warning, unknown words or no output
// at all still let it into the archive, with a warning in the log.
TEST_F(QuzIntakeTest, TheCheckCommandsVerdict) {
  const std::string cmd = dir_ / "check";
  // The script prints the file beside it, so each case changes the verdict by rewriting that file
  // while the same server keeps running.
  testsupport::writeFile(cmd, "#!/bin/sh\ncat \"$(dirname \"$0\")/verdict\"\n", 0755);
  server([&] {
    quztest::ServerOptions o;
    o.checkCommand = cmd.c_str();
    return o;
  }());
  const struct {
    const char* output;
    bool accepted;
    const char* line;
  } cases[] = {
      {"fitsverify said\nQUZ_FRAME_OK\n", true, "QUZ-wshost: successfully checked frame "},
      {"QUZ_FRAME_NOK\n", true, "QUZ-wshost: [WARNING] check command returned warnings for frame "},
      {"QUZ_FRAME_BAD\n", false, "QUZ-wshost: check command returned errors for frame "},
      {"something else\n", true,
       "QUZ-wshost: [WARNING] could not parse check command output for frame "},
      {"", true, "QUZ-wshost: [WARNING] null output from command: "},
  };
  double mjd = 61027.1;
  for (const auto& c : cases) {
    testsupport::writeFile(dir_ / "verdict", c.output, 0644);
    Frame f;
    // Each case needs its own archive time, or a later frame would collide with an earlier one.
    // The cases run from 61027.11 to 61027.15.
    f.mjd = mjd += 0.01;
    deliver("PELNOVEMC-x", "KVT", FITSFRAME, "a.fits", frame("a.fits", f));
    pass();
    EXPECT_EQ(c.accepted, exists(archive(mjd))) << c.output;
    EXPECT_TRUE(logHas(c.line)) << c.line;
  }
  // The third case, 61027.13, is the one refused. Its bad name carries the archive name, not the
  // delivered a.fits.
  EXPECT_EQ(std::vector<std::string>{"EFITS-KVT-1-" +
                                     std::string(fileBasename(archive(61027.13).c_str()))},
            badFiles());
}

// The first two deliveries agree in time and chip and differ in file name alone, so the name does
// not save b.fits from being a duplicate.
TEST_F(QuzIntakeTest, TheSameChipIsADuplicateAnotherChipGetsTheNextMillisecond) {
  server();
  const double mjd = 61027.1;
  Frame f;
  f.mjd = mjd;
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "a.fits", frame("a.fits", f));
  pass();
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "b.fits", frame("b.fits", f));
  pass();
  EXPECT_TRUE(logHas("QUZ-wshost: [WARNING] the supplier delivered a duplicated file ")) << log();
  EXPECT_TRUE(logHas(" with DET CHIP1 ID = ccd1. File ignored."));
  f.chip = "ccd2";
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "c.fits", frame("c.fits", f));
  pass();
  // 1e-8 of a day is 0.864 ms, which comes out as the next millisecond: 02:24:00.001 instead of
  // 02:24:00.000.
  const std::string second = archive(mjd + 1e-8);
  ASSERT_TRUE(exists(second)) << log();
  EXPECT_EQ("c.fits", key(second, "ORIGFILE"));
  // ARCFILE must name the shifted time, the name the file is really stored under.
  EXPECT_EQ(std::string(fileBasename(second.c_str())), key(second, "ARCFILE"));
  // A duplicate is numbered under the frame's own night, 2025-12-17, although it lies in tonight's
  // bad directory.
  EXPECT_EQ(std::vector<std::string>{"EDUP-2025-12-17-1-" +
                                     std::string(fileBasename(archive(mjd).c_str()))},
            badFiles());
}

TEST_F(QuzIntakeTest, StoredFramesAreSealedReadOnlyAndTheInstrumentsFileIsLeftAlone) {
  server();
  Frame raw;
  raw.mjd = 61027.2;
  raw.bytes = 40000;
  const std::string rawSource = frame("raw.fits", raw);
  Frame kept = raw;
  kept.mjd = 61027.3;
  kept.origfile = "first.fits";
  const std::string keptSource = frame("kept.fits", kept);
  // Same MJD as raw, yet no clash: with this category the frame keeps its delivered name,
  // bias.fits, in the directory of its night.
  Frame reduced = raw;
  reduced.category = "MASTER_BIAS";
  const std::string reducedSource = frame("bias.fits", reduced);
  // Read before delivery, to be compared once the server has written keywords into the stored
  // copy.
  const std::string rawBefore = testsupport::readFile(rawSource);
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "raw.fits", rawSource);
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "kept.fits", keptSource);
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "bias.fits", reducedSource);
  for (int i = 0; i < 3; ++i) pass();

  const std::string stored = archive(61027.2);
  const std::string storedReduced = dir_ / ("data/" + night(61027.2) + "/bias.fits");
  ASSERT_TRUE(exists(stored)) << log();
  ASSERT_TRUE(exists(storedReduced)) << log();
  EXPECT_EQ("raw.fits", key(stored, "ORIGFILE"));
  EXPECT_EQ(std::string(fileBasename(stored.c_str())), key(stored, "ARCFILE"));
  // An ORIGFILE already in the frame wins over the delivered name kept.fits.
  EXPECT_EQ("first.fits", key(archive(61027.3), "ORIGFILE"));
  EXPECT_EQ("(none)", key(storedReduced, "ORIGFILE"));
  for (const std::string& path : {stored, archive(61027.3), storedReduced}) {
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 07777) << path;
    std::string out;
    EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/fitsverify", "-q", path}, "", &out)) << out;
  }
  // The keywords are added on intake, so the checksum has to match the file as it was finally
  // written.
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/fitscheck", stored}, "", &out)) << out;
  // The instrument's file: its bytes, its mode, its own inode.
  EXPECT_EQ(rawBefore, testsupport::readFile(rawSource));
  struct stat inst, arch;
  ASSERT_EQ(0, ::stat(rawSource.c_str(), &inst));
  ASSERT_EQ(0, ::stat(stored.c_str(), &arch));
  EXPECT_EQ(0444u, inst.st_mode & 07777);
  // One link and a different inode show that the archive holds a copy. With a hard link, writing
  // keywords or changing the mode would reach the instrument's file too.
  EXPECT_EQ(1u, inst.st_nlink);
  EXPECT_NE(inst.st_ino, arch.st_ino);
}

// Unlike frames, the same log sent again is not a duplicate at first: it gets the next free suffix
// until the suffixes run out.
TEST_F(QuzIntakeTest, OtherFilesGetNumberedVariantsAndParameterFilesTheirNight) {
  server();
  const std::string log1 = dir_ / "inst/ops.log";
  testsupport::writeFile(log1, "night log\n", 0444);
  for (int i = 0; i < 3; ++i) {
    deliver("PELNOVEMC-x", "KVT", OPERATIONSLOG, "ops.log", log1);
    pass();
  }
  const std::string tonight = dir_ / "data/2026-12-18";
  EXPECT_EQ((std::vector<std::string>{"ops.log", "ops_1.log", "ops_2.log"}),
            testsupport::entryNames(tonight));
  EXPECT_TRUE(logHas("QUZ-wshost: [WARNING] New filename generated for ops.log is " + tonight +
                     "/ops_2.log"));
  // Takes _3 to _30 by hand, so the fourth delivery finds no free name and is refused.
  for (int n = 3; n <= 30; ++n)
    testsupport::writeFile(tonight + "/ops_" + std::to_string(n) + ".log", "x", 0444);
  deliver("PELNOVEMC-x", "KVT", OPERATIONSLOG, "ops.log", log1);
  pass();
  EXPECT_TRUE(
      logHas("QUZ-wshost: Impossible to generate a unique filename for ops.log. Probably "
             "it has been sent twice"));
  EXPECT_EQ(std::vector<std::string>{"E-2026-12-18-1-ops.log"}, badFiles()) << log();

  // The change date decides: 01:00 on 2 March belongs to the night of 2009-03-01. The creation
  // time, 10:00 on 1 March, is before noon and would give 2009-02-28.
  const std::string changed = dir_ / "inst/changed.paf";
  testsupport::writeFile(changed,
                         "# a parameter file\n\nPAF.CRTE.DAYTIM \"2009-03-01T10:00:00\";\n"
                         "PAF.LCHG.DAYTIM \"2009-03-02T01:00:00\";\n",
                         0444);
  // With no change date the creation date counts; 13:00 is past noon, so the night is that same
  // day.
  const std::string created = dir_ / "inst/created.paf";
  testsupport::writeFile(created, "PAF.CRTE.DAYTIM \"2009-03-05T13:00:00\";\n", 0444);
  const std::string none = dir_ / "inst/none.paf";
  testsupport::writeFile(none, "PAF.ID \"x\";\n", 0444);
  deliver("PELNOVEMC-x", "KVT", PAFFILE, "changed.paf", changed);
  deliver("PELNOVEMC-x", "KVT", PAFFILE, "created.paf", created);
  deliver("PELNOVEMC-x", "KVT", PAFFILE, "none.paf", none);
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_TRUE(exists(dir_ / "data/2009-03-01/changed.paf")) << log();
  EXPECT_TRUE(exists(dir_ / "data/2009-03-05/created.paf")) << log();
  EXPECT_TRUE(exists(tonight + "/none.paf")) << log();
  EXPECT_TRUE(
      logHas("QUZ-wshost: error extracting the night from none.paf. Using the current night"));
  // A parameter file is sealed like a frame and must end with a single link.
  struct stat st;
  ASSERT_EQ(0, ::stat((tonight + "/none.paf").c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 07777);
  EXPECT_EQ(1u, st.st_nlink);
}

}  // namespace
