// Pellisk as a program, with the packaged encapsulation tool.
#include "FitsToolsFixture.h"
#include "PelliskUsage.h"

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

using fitstest::pellisk;

namespace {

// Paths of one packing job. makeSet writes the first four to disk, while output is only a name
// until Pellisk creates it.
struct PackedSet {
  std::string text, random, empty, config, output;
};

// Three files (text, 5000 random bytes, empty) and a configuration packing them.
PackedSet makeSet(const testsupport::TempDir& dir) {
  // Aggregate initialisation follows the member order of PackedSet, so reordering the members
  // silently swaps the paths.
  PackedSet s{dir / "notes.txt", dir / "random.bin", dir / "empty.dat", dir / "pack.cfg",
              dir / "packed.fits"};
  testsupport::writeFile(s.text, "first line\nsecond line\n");
  testsupport::writeFile(s.random, fitstest::randomBytes(5000, 3));
  testsupport::writeFile(s.empty, "");
  // Columns are keyword, type, value and comment. Rows before the first EXTNAME go to the primary
  // header. Each EXTNAME row names a file to pack, and the rows after it belong to that file's
  // extension until the next EXTNAME. The comment line and the blank line must not disturb this.
  testsupport::writeFile(s.config,
                         "# primary\n"
                         "PRO.DATASET | STRING | ZEB.2026-12-19T01:02:03 | data set\n"
                         "MJD-OBS     | DOUBLE | 61028.5 | start\n"
                         "\n"
                         "EXTNAME  | STRING | " +
                             s.text +
                             " | the notes\n"
                             "PRO.CATG | STRING | LOGFILE | category\n"
                             "EXPNO    | INT    | 7 | number\n"
                             "EXTNAME  | STRING | " +
                             s.random +
                             " | random\n"
                             "PRO.CATG | STRING | RANDOM | category\n"
                             "FLAG     | LOGICAL | F | a flag\n"
                             "EXTNAME  | STRING | " +
                             s.empty +
                             " | empty\n"
                             "PRO.CATG | STRING | EMPTY | category\n");
  return s;
}

// Runs of blanks as one, so that expectations do not depend on value alignment.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A blank is dropped only when the last character kept is also a blank, so "EXPNO   =    7"
    // becomes "EXPNO = 7". Newlines are kept.
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  }
  return out;
}

// True when a card starts with prefix. The card is squeezed but the prefix is not, so prefixes
// must be written with single blanks. A short prefix also matches longer keywords.
bool hasCard(const std::vector<std::string>& cards, const std::string& prefix) {
  for (const auto& c : cards) {
    if (squeeze(c).rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Here ext counts from 0 for the primary HDU, whereas the fitstest helpers used below count from
// 1. The exit status is dropped, so a failed run shows up as text not found in the result.
std::string fitsheader(const std::string& path, int ext) {
  std::string out;
  testsupport::runProgram({"/usr/bin/fitsheader", "-e", std::to_string(ext), path}, "", &out);
  return squeeze(out);
}

TEST(PelliskTest, Options) {
  testsupport::TempDir dir("pellopt");
  testsupport::writeFile(dir / "cfg", "PRO.DATASET|STRING|x\n");
  // The expected output is compared whole. Options are read in order: "-h" before "-x" gives the
  // help with status 0, while the reverse order, tested further down, fails. With no arguments the
  // missing -c is reported, not the missing -o.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string output;
  } cases[] = {
      {{"-c", dir / "cfg", "-h"}, 0, USAGE},
      {{"-h", "-x"}, 0, USAGE},
      {{"-o", dir / "out.fits"}, 1, "Please use option -c to specify the config file\n"},
      {{"-c", dir / "cfg"}, 1, "Please use option -o to specify the output file\n"},
      {{}, 1, "Please use option -c to specify the config file\n"},
  };
  for (const auto& c : cases) {
    const auto r = pellisk(c.args);
    EXPECT_EQ(c.code, r.code) << testing::PrintToString(c.args);
    EXPECT_EQ(c.output, r.output) << testing::PrintToString(c.args);
  }
  // A bad option: the option reader's complaint, then the help, status 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "-h"}, std::vector<std::string>{"-c"}}) {
    const auto r = pellisk(args);
    EXPECT_EQ(1, r.code);
    // The output must be longer than the help alone, which proves that a complaint came first. It
    // also has to stop the test here, because the unsigned subtraction in the next check would
    // wrap around on a shorter output.
    ASSERT_GT(r.output.size(), std::string(USAGE).size());
    EXPECT_EQ(USAGE, r.output.substr(r.output.size() - std::string(USAGE).size()));
  }
  EXPECT_EQ('\n', std::string(USAGE).back());
}

TEST(PelliskTest, PacksFilesWithTheirKeywords) {
  testsupport::TempDir dir("pellpack");
  const PackedSet s = makeSet(dir);
  const auto r = pellisk({"-o", s.output, "-c", s.config});
  ASSERT_EQ(0, r.code) << r.output;
  EXPECT_EQ("", r.output);

  // fitsverify objects to the tool's own foreign extensions; nothing beyond that.
  const std::string plain = dir / "plain.fits";
  std::string ignored;
  // Packs the same files with the encapsulation tool directly, without Pellisk's keywords, to get
  // the baseline of fitsverify errors.
  ASSERT_EQ(0, testsupport::runProgram({FG_WRITE_TOOL, "-f", plain, "-g", "ZEB.2026-12-19T01:02:03",
                                        s.text, s.random, s.empty},
                                       "", &ignored));
  const auto ours = fitstest::fitsverifyErrors(s.output);
  auto theirs = fitstest::fitsverifyErrors(plain);
  // Each error of ours uses up one equal entry of the baseline, so an error that occurs twice here
  // but once there still fails. Baseline errors left over at the end are accepted.
  for (const auto& e : ours) {
    const auto it = std::find(theirs.begin(), theirs.end(), e);
    // Has to be an ASSERT, since erasing the end iterator is undefined.
    ASSERT_NE(theirs.end(), it) << "new fitsverify error: " << e;
    theirs.erase(it);
  }

  const std::string primary = fitsheader(s.output, 0);
  // PRO ANC and ORIGIN are not in the configuration; Pellisk adds them itself.
  EXPECT_NE(std::string::npos,
            primary.find("HIERARCH ZEB PRO ANC = T / file is an ancillary product"))
      << primary;
  EXPECT_NE(std::string::npos, primary.find("ORIGIN = 'ZEB pellisk utility'")) << primary;
  // A dotted name such as PRO.DATASET becomes a HIERARCH ZEB card, while a plain one such as
  // MJD-OBS keeps its name.
  EXPECT_NE(std::string::npos, primary.find("HIERARCH ZEB PRO DATASET = 'ZEB.2026-12-19T01:02:03'"))
      << primary;
  EXPECT_NE(std::string::npos, primary.find("MJD-OBS = 61028.5 / start")) << primary;
  // astropy reads no further than the first foreign extension correctly (it takes
  // the data for header cards), so the later ones are read through cfitsio.
  const std::string first = fitsheader(s.output, 1);
  // FITS pads short strings to eight characters, hence the blank before the closing quote. Longer
  // padding, as in 'EMPTY   ', is squeezed to one blank.
  EXPECT_NE(std::string::npos, first.find("HIERARCH ZEB PRO CATG = 'LOGFILE '")) << first;
  EXPECT_NE(std::string::npos, first.find("EXPNO = 7 / number")) << first;
  // The keyword fills all eight columns, so no blank precedes the equals sign. The value is the
  // file name without its directory.
  EXPECT_NE(std::string::npos, first.find("FG_FNAME= 'notes.txt'")) << first;

  // HDU 1 is the primary and 2 the notes, so the random bytes are in 3 and the empty file in 4.
  const auto second = fitstest::headerCards(s.output, 3);
  EXPECT_TRUE(hasCard(second, "HIERARCH ZEB PRO CATG = 'RANDOM '"));
  EXPECT_TRUE(hasCard(second, "FLAG = F / a flag"));
  // EXPNO was given for the notes only and must not carry over to the next file.
  EXPECT_FALSE(hasCard(second, "EXPNO"));
  const auto third = fitstest::headerCards(s.output, 4);
  EXPECT_TRUE(hasCard(third, "HIERARCH ZEB PRO CATG = 'EMPTY '"));
  EXPECT_EQ("empty.dat", fitstest::keyValue(s.output, 4, "FG_FNAME"));
  EXPECT_FALSE(hasCard(fitstest::headerCards(s.output, 1), "HIERARCH ZEB PRO CATG"));
}

TEST(PelliskTest, WithoutExtnameOnlyThePrimaryHdu) {
  testsupport::TempDir dir("pellprim");
  testsupport::writeFile(dir / "cfg", "PRO.DATASET|STRING|ds1\nOBSERVER|STRING|someone|who\n");
  const auto r = pellisk({"-c", dir / "cfg", "-o", dir / "out.fits"});
  ASSERT_EQ(0, r.code) << r.output;
  const auto cards = fitstest::headerCards(dir / "out.fits", 1);
  // OBSERVER also fills the eight keyword columns, so the equals sign follows directly.
  EXPECT_TRUE(hasCard(cards, "OBSERVER= 'someone ' / who"));
  EXPECT_TRUE(hasCard(cards, "HIERARCH ZEB PRO ANC = T"));
  EXPECT_EQ(1, fitstest::hduCount(dir / "out.fits"));
}

TEST(PelliskTest, FailuresEndWithOne) {
  testsupport::TempDir dir("pellfail");
  testsupport::writeFile(dir / "exit2.sh", "#!/bin/sh\nexit 2\n", 0755);
  testsupport::writeFile(dir / "nods.cfg", "OBSERVER|STRING|x\n");
  testsupport::writeFile(dir / "ok.cfg", "PRO.DATASET|STRING|DS\n");
  testsupport::writeFile(dir / "bad.cfg", "PRO.DATASET|STRING|DS\nA|FLOAT|1\n");

  // FG_WRITE in the environment replaces the encapsulation tool with a script that always fails
  // with status 2.
  auto r = fitstest::run({PELLISK_BIN, "-c", dir / "ok.cfg", "-o", dir / "o.fits"}, "",
                         {"FG_WRITE=" + (dir / "exit2.sh")});
  EXPECT_EQ(1, r.code);
  // The number reported is the raw wait status, in which the exit code sits in the high byte: 2 *
  // 256 = 512. The command ends after the data set because ok.cfg names no files.
  EXPECT_EQ(
      "ERROR: Command " + (dir / "exit2.sh") + " -f " + (dir / "o.fits") + " -g DS returned 512\n",
      r.output);

  r = pellisk({"-c", dir / "nods.cfg", "-o", dir / "o.fits"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: Keyword PRO.DATASET is missing\n", r.output);

  // PRO.DATASET is present here, so the unsupported type is the only reason left to refuse the
  // configuration.
  r = pellisk({"-c", dir / "bad.cfg", "-o", dir / "o.fits"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: Unsupported type FLOAT for keyword A\n", r.output);

  r = pellisk({"-c", dir / "missing.cfg", "-o", dir / "o.fits"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: Could not open file " + (dir / "missing.cfg") + "\n", r.output);
  // After all four failures only the inputs remain: neither o.fits nor any temporary file is left
  // behind.
  EXPECT_EQ(std::vector<std::string>({"bad.cfg", "exit2.sh", "nods.cfg", "ok.cfg"}),
            testsupport::entryNames(dir.path()));
}

// A packing configuration of data set DS: each file, with its PRO.CATG where one is given.
void writePackConfig(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& files) {
  // Needed in every configuration, since Pellisk refuses one without PRO.DATASET.
  std::string text = "PRO.DATASET | STRING | DS\n";
  for (const auto& [file, category] : files) {
    text += "EXTNAME | STRING | " + file + "\n";
    // An empty category leaves the row out, rather than writing an empty value.
    if (!category.empty()) text += "PRO.CATG | STRING | " + category + "\n";
  }
  testsupport::writeFile(path, text);
}

// Each configured path reaches the encapsulation tool as one argument, " /" and
// blanks inside it included.
TEST(PelliskTest, PathWithBlankSlashIsOneArgument) {
  testsupport::TempDir dir("pellsp");
  // The directory name ends in a blank, so the paths below it contain " /".
  ASSERT_EQ(0, mkdir((dir / "sp ").c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir / "sp /a b").c_str(), 0755));
  testsupport::writeFile(dir / "sp /c.txt", "under a blank\n");
  testsupport::writeFile(dir / "sp /a b/d.txt", "two blanks\n");
  writePackConfig(dir / "pack.cfg", {{dir / "sp /c.txt", ""}, {dir / "sp /a b/d.txt", ""}});
  const auto r = pellisk({"-c", dir / "pack.cfg", "-o", dir / "p.fits"});
  ASSERT_EQ(0, r.code) << r.output;
  // The primary HDU plus one extension for each of the two files.
  EXPECT_EQ(3, fitstest::hduCount(dir / "p.fits"));
  EXPECT_EQ("c.txt", fitstest::keyValue(dir / "p.fits", 2, "FG_FNAME"));
  EXPECT_EQ("d.txt", fitstest::keyValue(dir / "p.fits", 3, "FG_FNAME"));
}

// The keywords of the file after a FITS member land in that file's extension, not in
// the member's second HDU.
TEST(PelliskTest, KeywordsFollowTheirFilePastAFitsMember) {
  testsupport::TempDir dir("pellmef");
  fitstest::writeProduct(dir / "frame.fits", 100, {50});
  testsupport::writeFile(dir / "n.txt", "notes\n");
  writePackConfig(dir / "pack.cfg", {{dir / "frame.fits", "FRAME"}, {dir / "n.txt", "NOTES"}});
  const auto r = pellisk({"-c", dir / "pack.cfg", "-o", dir / "p.fits"});
  ASSERT_EQ(0, r.code) << r.output;
  // The primary, two HDUs from frame.fits and one for the notes. The notes are the second file but
  // sit in HDU 4, so counting files instead of HDUs would put their category into HDU 3.
  ASSERT_EQ(4, fitstest::hduCount(dir / "p.fits"));
  EXPECT_EQ("FRAME", fitstest::keyValue(dir / "p.fits", 2, "HIERARCH ZEB PRO CATG"));
  EXPECT_EQ("<missing>", fitstest::keyValue(dir / "p.fits", 3, "HIERARCH ZEB PRO CATG"));
  EXPECT_EQ("NOTES", fitstest::keyValue(dir / "p.fits", 4, "HIERARCH ZEB PRO CATG"));
}

}  // namespace
