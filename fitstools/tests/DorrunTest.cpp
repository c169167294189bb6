// Dorrun as a program: packed files written back, and the fixtures it must refuse.
#include "FitsToolsFixture.h"

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using fitstest::editHeader;

// Packs paths with the encapsulation tool itself into dir/name.
std::string pack(const testsupport::TempDir& dir, const std::string& name,
                 const std::vector<std::string>& paths) {
  // The packed file is both the -f argument and the return value, and members follow in the order
  // of paths. That order fixes the HDU numbers tests pass to editHeader: with members a and b, HDU
  // 1 is the primary, 2 is a and 3 is b, as long as neither is itself a FITS file.
  std::vector<std::string> argv = {FG_WRITE_TOOL, "-f", dir / name, "-g", "DS"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  std::string out;
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value;
  // after a failure the test goes on with the path and prints the tool's output.
  EXPECT_EQ(0, testsupport::runProgram(argv, "", &out)) << out;
  return dir / name;
}

// Members with relative names land in cwd, so tests pass a fresh directory and read its listing as
// the exact set of extracted files.
fitstest::Run dorrun(const std::string& fits, const std::string& cwd) {
  return fitstest::run({DORRUN_BIN, fits}, cwd);
}

// cmp exits with 0 only for identical contents; a missing file gives another code and so counts as
// different.
bool sameFile(const std::string& a, const std::string& b) {
  std::string out;
  return testsupport::runProgram({"/usr/bin/cmp", a, b}, "", &out) == 0;
}

// dir must stay the first member, since the three paths are initialised from it. The sizes are
// chosen for their block use: 18 bytes in one block, 5000 bytes in two 2880-byte blocks, and 0
// bytes in none.
struct Sources {
  testsupport::TempDir dir{"dorsrc"};
  std::string text = dir / "notes.txt";
  std::string random = dir / "random.bin";
  std::string empty = dir / "empty.dat";
  Sources() {
    testsupport::writeFile(text, "line one\nline two\n");
    testsupport::writeFile(random, fitstest::randomBytes(5000, 11));
    testsupport::writeFile(empty, "");
  }
};

TEST(DorrunTest, PackedFilesComeBackEqual) {
  Sources src;
  // Each EXTNAME line starts the HDU of one file, so PRO.CATG here belongs to notes.txt, while
  // PRO.DATASET comes before any file and goes to the primary header.
  testsupport::writeFile(src.dir / "pack.cfg",
                         "PRO.DATASET|STRING|DS\n"
                         "EXTNAME|STRING|" +
                             src.text +
                             "\n"
                             "PRO.CATG|STRING|LOG\n"
                             "EXTNAME|STRING|" +
                             src.random +
                             "\n"
                             "EXTNAME|STRING|" +
                             src.empty + "\n");
  const auto packed = fitstest::pellisk({"-c", src.dir / "pack.cfg", "-o", src.dir / "p.fits"});
  ASSERT_EQ(0, packed.code) << packed.output;

  testsupport::TempDir out("dorout");
  const auto r = dorrun(src.dir / "p.fits", out.path());
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_EQ("notes.txt (18 bytes)\nrandom.bin (5000 bytes)\nempty.dat (0 bytes)\n", r.output);
  // The printed lines follow the packing order, but the directory listing is compared in
  // alphabetical order, hence the two different sequences.
  EXPECT_EQ(std::vector<std::string>({"empty.dat", "notes.txt", "random.bin"}),
            testsupport::entryNames(out.path()));
  EXPECT_TRUE(sameFile(src.text, out / "notes.txt"));
  EXPECT_TRUE(sameFile(src.random, out / "random.bin"));
  EXPECT_TRUE(sameFile(src.empty, out / "empty.dat"));
}

// Both sources are called x.txt once their directories are dropped, so the second extraction meets
// the 7-byte file left by the first and must replace it with 15 bytes instead of failing.
TEST(DorrunTest, SameNameTwiceLaterWins) {
  testsupport::TempDir src("dorsame");
  mkdir((src / "a").c_str(), 0755);
  mkdir((src / "b").c_str(), 0755);
  testsupport::writeFile(src / "a/x.txt", "from a\n");
  testsupport::writeFile(src / "b/x.txt", "from b, longer\n");
  const auto fits = pack(src, "two.fits", {src / "a/x.txt", src / "b/x.txt"});
  testsupport::TempDir out("dorout");
  const auto r = dorrun(fits, out.path());
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_EQ("from b, longer\n", testsupport::readFile(out / "x.txt"));
}

// A file without extensions is a success with nothing to do: exit code 0, no output, no files. A
// wrong argument count gives 1, and a cfitsio failure passes its own status on as the exit code.
TEST(DorrunTest, PrimaryHduOnlyAndUsage) {
  testsupport::TempDir dir("dorprim");
  fitstest::writeProduct(dir / "prim.fits", 100, {});
  testsupport::TempDir out("dorout");
  auto r = dorrun(dir / "prim.fits", out.path());
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("", r.output);
  EXPECT_TRUE(testsupport::entryNames(out.path()).empty());

  r = fitstest::run({DORRUN_BIN});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("Usage:  dorrun <filename>\n", r.output);
  r = fitstest::run({DORRUN_BIN, "a", "b"});
  EXPECT_EQ(1, r.code);

  r = dorrun(dir / "nosuch.fits", out.path());
  EXPECT_EQ(104, r.code);  // cfitsio: could not open the named file
  EXPECT_NE(std::string::npos, r.output.find("FITSIO status = 104")) << r.output;
}

// Each fixture damages the second extension; the first is extracted before it.
TEST(DorrunTest, DamagedOrUnsafeExtensionsStopTheRun) {
  Sources src;
  // The edit receives the file positioned at the damaged HDU; "&" leaves the keyword's comment
  // unchanged. 5000 bytes occupy two blocks, 2 * 2880 = 5760, so 5761 is the smallest size that no
  // longer fits. 202 is cfitsio's status for a missing keyword. "sub/../../up" starts downwards
  // but ends one level above the working directory, so looking only at the start of a name would
  // not catch it.
  struct Case {
    const char* what;
    std::function<void(fitsfile*, int*)> edit;
    int code;
    std::string message;
  } cases[] = {
      {"negative size", [](fitsfile* f, int* s) { fits_modify_key_lng(f, "FG_FSIZE", -5, "&", s); },
       1, "Bad FG_FSIZE -5 in "},
      {"size past the data unit",
       [](fitsfile* f, int* s) { fits_modify_key_lng(f, "FG_FSIZE", 5761, "&", s); }, 1,
       "Bad FG_FSIZE 5761 in "},
      {"no FG_FNAME", [](fitsfile* f, int* s) { fits_delete_key(f, "FG_FNAME", s); }, 202,
       "FITSIO status = 202"},
      {"absolute name",
       [](fitsfile* f, int* s) { fits_modify_key_str(f, "FG_FNAME", "/tmp/dorrun-abs", "&", s); },
       1, "Refusing to write /tmp/dorrun-abs"},
      {"parent name",
       [](fitsfile* f, int* s) { fits_modify_key_str(f, "FG_FNAME", "sub/../../up", "&", s); }, 1,
       "Refusing to write sub/../../up"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir work("dorbad");
    // Packed anew for each case because editHeader changes the file in place, and damage from one
    // case would otherwise carry into the next.
    const auto fits = pack(work, "bad.fits", {src.text, src.random, src.empty});
    editHeader(fits, 3, c.edit);
    testsupport::TempDir out("dorout");
    const auto r = dorrun(fits, out.path());
    EXPECT_EQ(c.code, r.code) << c.what << ": " << r.output;
    // rfind with position 0 matches only at the start, so this demands that the first member was
    // reported before the error.
    EXPECT_EQ(0u, r.output.rfind("notes.txt (18 bytes)\n", 0)) << c.what << ": " << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.message)) << c.what << ": " << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("random.bin (")) << c.what;
    // The listing rules out a partial random.bin as well as empty.dat: the run ends at the damaged
    // member and does not skip to the next.
    EXPECT_EQ(std::vector<std::string>({"notes.txt"}), testsupport::entryNames(out.path()))
        << c.what;
  }
  // The absolute name lies outside every listed directory, so it needs its own check; a file
  // already there before the test would make it fail.
  EXPECT_NE(0, access("/tmp/dorrun-abs", F_OK));
}

TEST(DorrunTest, RelativeNamesWithDirectoriesAndLinks) {
  Sources src;
  testsupport::TempDir work("dorrel");
  const auto fits = pack(work, "rel.fits", {src.text});

  // A directory part is written as it stands; none is created.
  editHeader(fits, 2,
             [](fitsfile* f, int* s) { fits_modify_key_str(f, "FG_FNAME", "sub/n.txt", "&", s); });
  testsupport::TempDir out("dorout");
  auto r = dorrun(fits, out.path());
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.output.find("Could not create sub/n.txt")) << r.output;
  // Only the directory is added; the same packed file that was refused a moment ago must now
  // extract.
  mkdir((out / "sub").c_str(), 0755);
  r = dorrun(fits, out.path());
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_TRUE(sameFile(src.text, out / "sub/n.txt"));

  // A symbolic link at the name is not followed.
  testsupport::writeFile(work / "victim", "keep me\n");
  // The link sits inside the output directory but points outside it. ASSERT is needed because,
  // without the link, the run below would have nothing in its way and would test nothing.
  ASSERT_EQ(0, symlink((work / "victim").c_str(), (out / "sub/n.txt.lnk").c_str()));
  editHeader(fits, 2, [](fitsfile* f, int* s) {
    fits_modify_key_str(f, "FG_FNAME", "sub/n.txt.lnk", "&", s);
  });
  r = dorrun(fits, out.path());
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.output.find("Could not create sub/n.txt.lnk")) << r.output;
  EXPECT_EQ("keep me\n", testsupport::readFile(work / "victim"));
}

// A FITS file among the members: the packing tool stores it as an image extension
// (its primary HDU) followed by its other HDUs, with the whole member's FG_FSIZE.
TEST(DorrunTest, FitsMemberSpanningSeveralHdusComesBack) {
  // In mef.fits notes.txt is HDU 2, the three HDUs of the frame are 3 to 5 and random.bin is 6.
  // Dorrun has to join 3 to 5 into one file and then resume at 6.
  Sources src;
  const std::string frame = src.dir / "frame.fits";
  fitstest::writeProduct(frame, 3000, {2000, 700});
  testsupport::TempDir work("dorfits");
  const auto fits = pack(work, "mef.fits", {src.text, frame, src.random});

  testsupport::TempDir out("dorout");
  auto r = dorrun(fits, out.path());
  ASSERT_EQ(0, r.code) << r.output;
  const std::string size = std::to_string(testsupport::readFile(frame).size());
  EXPECT_EQ("notes.txt (18 bytes)\nframe.fits (" + size + " bytes)\nrandom.bin (5000 bytes)\n",
            r.output);
  EXPECT_TRUE(sameFile(src.text, out / "notes.txt"));
  // This also proves the step over the frame: resuming at a wrong HDU would lose or spoil
  // random.bin.
  EXPECT_TRUE(sameFile(src.random, out / "random.bin"));
  // cfitsio wrote the frame; its primary header comes back card for card.
  EXPECT_TRUE(sameFile(frame, out / "frame.fits"));
  EXPECT_EQ(std::vector<std::string>{}, fitstest::fitsverifyErrors(out / "frame.fits"));
  EXPECT_EQ(3, fitstest::hduCount(out / "frame.fits"));

  // A member size beyond the file is still refused, and nothing of it is left.
  editHeader(fits, 3,
             [](fitsfile* f, int* s) { fits_modify_key_lng(f, "FG_FSIZE", 1000000, "&", s); });
  // A second output directory, since the first already holds a complete frame.fits and would hide
  // whether the refused run left one.
  testsupport::TempDir out2("dorout");
  r = dorrun(fits, out2.path());
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.output.find("Bad FG_FSIZE 1000000 in ")) << r.output;
  EXPECT_EQ(std::vector<std::string>({"notes.txt"}), testsupport::entryNames(out2.path()));
}

// A member is written under a temporary name and renamed when whole: a run stopped
// while writing (here by the file size limit) leaves no short file under its name.
TEST(DorrunTest, StoppedWhileWritingLeavesNoShortMember) {
  Sources src;
  testsupport::TempDir work("dorlimit");
  const auto fits = pack(work, "p.fits", {src.text, src.random});
  testsupport::TempDir out("dorout");
  // The limit is inherited through timeout by Dorrun. notes.txt with 18 bytes stays below 4096,
  // while random.bin with 5000 crosses it partway through the write; timeout ends a run that hangs
  // instead of stopping.
  const auto r = fitstest::run(
      {"/usr/bin/prlimit", "--fsize=4096", "/usr/bin/timeout", "20", DORRUN_BIN, fits}, out.path());
  EXPECT_NE(0, r.code) << r.output;
  EXPECT_TRUE(sameFile(src.text, out / "notes.txt"));
  // A killed process can't tidy up, so a leftover whose name starts with .dorrun is accepted; a
  // file called random.bin is not, because it could only be a short one.
  for (const std::string& name : testsupport::entryNames(out.path()))
    EXPECT_TRUE(name == "notes.txt" || name.rfind(".dorrun", 0) == 0) << name;
}

}  // namespace
