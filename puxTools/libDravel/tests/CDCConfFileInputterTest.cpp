// The configuration reader over small dravel.cfg files: result code, blocks, settings
// and log records; its sub-matches against sed -E, which uses the same POSIX engine.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CDCConfFileInputter.h"
#include "ChildProcess.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "TempDir.h"

// Forwards to single steps of the reader, so that tests can compile, match and free its patterns
// without a configuration file. It stands at global scope because a type in the unnamed namespace
// below would be local to this source file, and no header could name it.
struct CDCConfFileInputterTestAccess {
  static int compileBlocks(CDCConfFileInputter& r, regex_t* preg) {
    return r.regExpBlocksCompile(preg);
  }
  static int compileSettings(CDCConfFileInputter& r, regex_t* preg) {
    return r.regExpSettingsCompile(preg);
  }
  // n has to be the number of patterns compiled into preg: 2 after compileBlocks, 3 after
  // compileSettings.
  static void freeRexps(CDCConfFileInputter& r, regex_t* preg, int n) { r.freeRexps(preg, n); }
  static int exec(CDCConfFileInputter& r, regex_t* preg, const std::string& line,
                  std::string& attribute, std::string& value, std::string& extra) {
    return r.exec(preg, 2, line, attribute, value, extra);
  }
  // The text is taken by value, so the reader gets a string it may modify and the caller's line
  // stays as it was. The three flags follow the order of the settings patterns: broken template
  // shifting, extension downloading, clusters.
  static void settingRetrieval(CDCConfFileInputter& r, regex_t* preg, std::string text,
                               bool found[3]) {
    r.settingRetrieval(preg, text, found[0], found[1], found[2]);
  }
};

namespace {

// A vector, not a map, because the order of the blocks and repeated products are part of what is
// compared.
typedef std::vector<std::pair<std::string, t_fitskw_value_map>> Blocks;

// Ends with a newline so that cases can join it directly to the next line. Most cases need it,
// since a file without a cluster list gives -9 before its blocks matter.
const std::string CLUSTERS = "KESMO clusters: arc1:7777,arc2:7777\n";
const std::string CLUSTERS_FETCHED = "DEBUG KESMO clusters: list fetched";
// The text says "true" even for a switch set to N; it shows that the line was found, not its
// value.
const std::string EXTENSION_READ = "DEBUG Enable extension downloading: true";

// The colons enclose the line exactly as read, including its leading blanks.
std::string unmatched(const std::string& line) {
  return "ERROR Not able to find a regex which fits this expression :" + line + ":";
}

struct Case {
  const char* name;
  // The text "-" means that no file is written at all, unlike "", which makes an empty one.
  std::string content;
  // The codes expected here: 0 for a read that went through, even with records logged on the way;
  // -9 without a cluster list; -3 for a file that cannot be opened or has no block line; -2 and 1
  // for a last block left incomplete, depending on the line after it.
  int rc;
  Blocks blocks;
  bool broken, extension;
  std::string clusters;
  std::vector<std::string> logs;  // "$P" stands for the file's path
  std::string stderrText;
};

std::string withPath(std::string text, const std::string& path) {
  // Searches from the start after each replacement, so the path itself must not contain "$P", or
  // the loop would not end.
  for (size_t at; (at = text.find("$P")) != std::string::npos;) text.replace(at, 2, path);
  return text;
}

Blocks blocksOf(CDCConfFileInputter& reader) {
  Blocks blocks;
  for (const CDCAsciiBlock& b : reader.asciiBlockLst()) {
    // The reader is expected to list finished blocks only; a product still waiting for its
    // keywords must not show up here.
    EXPECT_TRUE(b.isCompleted());
    blocks.emplace_back(b.product(), b.fitsKwMapCopy());
  }
  return blocks;
}

// Every case has its own file and its own reader, because blocks pile up in a reader from one read
// to the next. The log is shared and emptied at the end of each case, so a record too many fails
// the case that caused it.
void runCases(const std::vector<Case>& cases) {
  testsupport::TempDir dir("dravelcfg");
  DravelLogFile log;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / ("dravel" + std::to_string(n++) + ".cfg");
    if (c.content != "-") testsupport::writeFile(path, c.content);
    CDCConfFileInputter reader(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.rc, reader.retrieve());
    EXPECT_EQ(withPath(c.stderrText, path), testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.blocks, blocksOf(reader));
    // Fetched after retrieve(), which fills the settings. They are checked for failing reads too:
    // a file without blocks still delivers its cluster list.
    const CDCConfFileSettings settings = reader.getConfFileSettings();
    EXPECT_EQ(c.broken, settings.isbrokenTemplateShiftEnabled());
    EXPECT_EQ(c.extension, settings.isdownloadExtensionsEnabled());
    EXPECT_EQ(c.clusters, settings.kestHostPortList());
    std::vector<std::string> logs;
    for (const std::string& l : c.logs) logs.push_back(withPath(l, path));
    EXPECT_EQ(logs, log.take());
  }
}

// A product line opens a block and at least one keyword line completes it; ALL needs none. With
// BIAS followed directly by FLAT, BIAS is dropped with an ERROR record and FLAT takes the keyword
// that follows. If the file ends right after an open BIAS, the result is 0. A comment, blank or
// settings line after it makes that -2, and a line that fits no pattern makes it 1.
TEST(CDCConfFileInputterTest, ResultsBlocksAndSettings) {
  // The shortest text that gives a complete block, for cases where the block itself does not
  // matter.
  const std::string productAll = "Product to download: ALL\n";
  runCases({
      {"missing file",
       "-",
       -3,
       {},
       false,
       false,
       "",
       {"ERROR Configuration file $P cannot be opened"},
       ""},
      {"empty file",
       "",
       -9,
       {},
       false,
       false,
       "",
       {"ERROR KESMO clusters: not defined in $P"},
       "\nKESMO clusters: not defined in $P"},
      {"clusters but no block line",
       "# only settings\n" + CLUSTERS,
       -3,
       {},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED, "ERROR Configuration file $P not relevant"},
       ""},
      {"ALL alone",
       CLUSTERS + productAll,
       0,
       {{"ALL", {}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"a whole file",
       "# data client configuration\n"
       "Enable broken template shifting: Y\n"
       "Enable extension downloading: N   # primary headers only\n" +
           CLUSTERS +
           "\n"
           "Product to download: MASTER_BIAS\n"
           "FITS key defining data set: DET.READ.MODE normal\n"
           "FITS key defining data set: DET.READ.MODE fast   # the later value holds\n"
           "FITS key defining data set: DET.WIN1.BINX\t1\n"
           "Product to download: ALL\n",
       0,
       {{"MASTER_BIAS", {{"DET.READ.MODE", "fast"}, {"DET.WIN1.BINX", "1"}}}, {"ALL", {}}},
       true,
       false,
       "arc1:7777,arc2:7777",
       {EXTENSION_READ, CLUSTERS_FETCHED},
       ""},
      {"two product lines in a row",
       CLUSTERS + "Product to download: BIAS\nProduct to download: FLAT\n"
                  "FITS key defining data set: INS.MODE IMG\n",
       0,
       {{"FLAT", {{"INS.MODE", "IMG"}}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED,
        "ERROR Error in configuration file, not all the attributes are given for the block "
        "preceding Product to download: value:FLAT"},
       ""},
      {"incomplete last block on the last line",
       CLUSTERS + productAll + "Product to download: BIAS\n",
       0,
       {{"ALL", {}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"incomplete last block, then a comment and blanks",
       CLUSTERS + productAll + "Product to download: BIAS\n# end\n   \n",
       -2,
       {{"ALL", {}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"incomplete last block, then a settings line",
       CLUSTERS + productAll + "Product to download: BIAS\nEnable broken template shifting: Y\n",
       -2,
       {{"ALL", {}}},
       true,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"incomplete last block, then an unmatched line",
       CLUSTERS + productAll + "Product to download: BIAS\nbias\n",
       1,
       {{"ALL", {}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED, unmatched("bias")},
       ""},
      {"lower-case words end a product; a lower-case product matches nothing",
       CLUSTERS +
           "Product to download: BIAS master\nFITS key defining data set: DET.READ.MODE normal\n"
           "Product to download: bias\n",
       0,
       {{"BIAS", {{"DET.READ.MODE", "normal"}}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED, unmatched("Product to download: bias")},
       ""},
      {"a keyword line before any product",
       CLUSTERS + "FITS key defining data set: INS.MODE IMG\n",
       0,
       {},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED,
        "WARN Something different that (Product to download:) occurred, continue until Product "
        "to download: is obtained",
        "WARN Attrib:(FITS key defining data set:)Value:INS.MODE"},
       ""},
      {"keywords without a value split",
       CLUSTERS + "Product to download: FLAT\nFITS key defining data set: INS.MODE\n"
                  "Product to download: BIAS\nFITS key defining data set: ALL\n",
       0,
       {{"FLAT", {{"INS.MOD", "E"}}}, {"BIAS", {{"AL", "L"}}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"inner blanks of a product stay, the trailing one goes",
       CLUSTERS + "Product to download: MASTER_BIAS  FLAT \nFITS key defining data set: K 1\n",
       0,
       {{"MASTER_BIAS  FLAT", {{"K", "1"}}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
  });
}

// Only a capital Y turns a switch on. A carriage return after the Y keeps the line from being
// recognised, so the switch stays off and no record appears, while a cluster list, a product or a
// keyword value is read without it. A repeated setting replaces the earlier one until all three
// settings have been found; later ones are passed over.
TEST(CDCConfFileInputterTest, SwitchesLineEndsAndClusterLists) {
  const std::string productAll = "Product to download: ALL\n";
  // The last case shows two views of one line: the indented cluster line sets the list, and is
  // still logged as fitting no block pattern. A comment is skipped silently only if "#" is its
  // first character. A line of tabs is logged, whereas the line of spaces in the test above is
  // not.
  runCases({
      {"y and Yes are not Y",
       "Enable broken template shifting: y\nEnable extension downloading: Yes\n" + CLUSTERS +
           productAll,
       0,
       {{"ALL", {}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"an empty switch, and Y between tabs",
       "Enable broken template shifting:\nEnable extension downloading:\tY\t\n" + CLUSTERS +
           productAll,
       0,
       {{"ALL", {}}},
       false,
       true,
       "arc1:7777,arc2:7777",
       {EXTENSION_READ, CLUSTERS_FETCHED},
       ""},
      {"the extension switch logs true whatever its value",
       "Enable extension downloading: N\n" + CLUSTERS + productAll,
       0,
       {{"ALL", {}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {EXTENSION_READ, CLUSTERS_FETCHED},
       ""},
      {"carriage returns",
       "Enable broken template shifting: Y\r\nEnable extension downloading: Y\r\n"
       "KESMO clusters: arc1:7777\r\nProduct to download: FLAT\r\n"
       "FITS key defining data set: INS.MODE IMG\r\n",
       0,
       {{"FLAT", {{"INS.MODE", "IMG"}}}},
       false,
       false,
       "arc1:7777",
       {CLUSTERS_FETCHED},
       ""},
      {"host names with full stops and hyphens",
       "KESMO clusters: arc-1.obs.org:7777,arc2.obs-b.org:7778 # two\n" + productAll,
       0,
       {{"ALL", {}}},
       false,
       false,
       "arc-1.obs.org:7777,arc2.obs-b.org:7778",
       {CLUSTERS_FETCHED},
       ""},
      {"a repeat before all three are found replaces",
       "KESMO clusters: a:1\nEnable broken template shifting: Y\nKESMO clusters: b:2\n" +
           productAll,
       0,
       {{"ALL", {}}},
       true,
       false,
       "b:2",
       {CLUSTERS_FETCHED, CLUSTERS_FETCHED},
       ""},
      {"a repeat after all three are found is not read",
       "Enable broken template shifting: N\nEnable extension downloading: Y\nKESMO clusters: a:1\n"
       "Enable broken template shifting: Y\nKESMO clusters: b:2\n" +
           productAll,
       0,
       {{"ALL", {}}},
       false,
       true,
       "a:1",
       {EXTENSION_READ, CLUSTERS_FETCHED},
       ""},
      {"indented settings, an indented comment and tabs",
       "  KESMO clusters: a:1\n   # text\n\t\t\n" + productAll,
       0,
       {{"ALL", {}}},
       false,
       false,
       "a:1",
       {CLUSTERS_FETCHED, unmatched("  KESMO clusters: a:1"), unmatched("   # text"),
        unmatched("\t\t")},
       ""},
  });
}

TEST(CDCConfFileInputterTest, LongLinesAreReadWhole) {
  // "Product to download: " has 21 characters, so 234 letters fill the line to 255, and the 279
  // below make 300.
  const std::string p255 = std::string(255 - 21, 'A');  // with the key, 255 characters
  const std::string p300 = std::string(300 - 21, 'B');
  ASSERT_EQ(255u, ("Product to download: " + p255).size());
  // If a long line were read in pieces, the rest of this one would no longer start with "#" and
  // would show up as an unmatched line in the log.
  const std::string longComment = "# " + std::string(400, 'c') + "\n";
  runCases({
      {"255 and 300 characters",
       CLUSTERS + longComment + "Product to download: " + p255 +
           "\nFITS key defining data set: K 1\nProduct to download: " + p300 +
           "\nFITS key defining data set: K 2\n",
       0,
       {{p255, {{"K", "1"}}}, {p300, {{"K", "2"}}}},
       false,
       false,
       "arc1:7777,arc2:7777",
       {CLUSTERS_FETCHED},
       ""},
  });
}

TEST(CDCConfFileInputterTest, EmptyPathRepeatedReadsAndANewPath) {
  testsupport::TempDir dir("dravelcfg");
  // An empty path is not an error: the read returns 0 and leaves everything empty, while a path to
  // a missing file gives -3.
  CDCConfFileInputter reader("");
  EXPECT_EQ(0, reader.retrieve());
  EXPECT_TRUE(reader.asciiBlockLst().empty());
  EXPECT_EQ("", reader.getConfFileSettings().kestHostPortList());

  testsupport::writeFile(dir / "a.cfg", CLUSTERS + "Product to download: ALL\n");
  testsupport::writeFile(dir / "b.cfg",
                         "KESMO clusters: b:2\nProduct to download: FLAT\n"
                         "FITS key defining data set: K 1\n");
  reader.conFilePath(dir / "a.cfg");
  EXPECT_EQ(0, reader.retrieve());
  EXPECT_EQ(0, reader.retrieve());
  // A new path does not clear the blocks already read, so the list goes on growing from the two
  // reads of a.cfg.
  reader.conFilePath(dir / "b.cfg");
  EXPECT_EQ(0, reader.retrieve());
  // Each read adds to the list; the settings are those of the last read.
  EXPECT_EQ((Blocks{{"ALL", {}}, {"ALL", {}}, {"FLAT", {{"K", "1"}}}}), blocksOf(reader));
  EXPECT_EQ("b:2", reader.getConfFileSettings().kestHostPortList());
}

// The sub-matches of the reader's patterns, from sed -E over the same line.
struct SedMatch {
  bool matched = false;
  // Numbered as in the pattern, but stored without gaps: groups[0] is group 1, groups[1] is group
  // 3 and groups[2] is group 5.
  std::vector<std::string> groups;  // 1, 3 and, when the pattern has it, 5
};

// Replaces the matched part of the line by its groups, each on a line of its own, and splits the
// output again. With -n and the p flag, sed prints only after a substitution, so empty output
// means no match. The pattern is placed between slashes and must not contain a bare one.
SedMatch sedGroups(const std::string& pattern, bool hasGroup5, const std::string& line) {
  const std::string replacement = hasGroup5 ? "\\n\\1\\n\\3\\n\\5\\n" : "\\n\\1\\n\\3\\n";
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram(
                   {"/usr/bin/sed", "-E", "-n", "s/" + pattern + "/" + replacement + "/p"},
                   line + "\n", &out));
  SedMatch m;
  if (out.empty()) return m;
  m.matched = true;
  std::vector<std::string> parts;
  size_t start = 0;
  // For "FITS key defining data set: INS.MODE" the pieces are an empty prefix, the key text,
  // "INS.MOD", "E" and an empty suffix. The suffix counts as a piece because sed ends its output
  // with a newline.
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    parts.push_back(out.substr(start, nl - start));
  // prefix, the groups, suffix
  for (size_t i = 1; i + 1 < parts.size(); ++i) m.groups.push_back(parts[i]);
  return m;
}

// Runs each line through the reader and through sed and compares the three strings. The patterns
// come from the reader itself, so a changed pattern changes both sides; only the fixed values at
// the end pin what it has to deliver.
TEST(CDCConfFileInputterTest, BlockSubMatchesAgreeWithSed) {
  const std::string lines[] = {
      "FITS key defining data set: INS.MODE",
      "Product to download: MASTER_BIAS  FLAT ",
      "Product to download: BIAS master",
      "FITS key defining data set: DET.READ.MODE normal",
      "FITS key defining data set:\tALL",
      "FITS key defining data set: K<1 v>,-x.Y_*",
      "x Product to download: FLAT trailing",
      "Product to download:FLAT",
      "Product to download: \t FLAT \t X>Y",
      "Product to download: <A> B",
      "FITS key defining data set:  \t  A \t\t b",
  };
  // The path stays empty because only the patterns are used and nothing is read from disk.
  CDCConfFileInputter reader("");
  // One entry per block pattern; freeRexps at the end gets the same number.
  regex_t preg[2];
  ASSERT_EQ(0, CDCConfFileInputterTestAccess::compileBlocks(reader, preg));
  for (const std::string& line : lines) {
    SCOPED_TRACE("'" + line + "'");
    std::string attribute, value, extra;
    const int rc = CDCConfFileInputterTestAccess::exec(reader, preg, line, attribute, value, extra);
    SedMatch expected = sedGroups(CDCConfFileInputter::_ppregExpsBlocks[0], false, line);
    // The product pattern is tried first and the keyword pattern only if that fails, so a line
    // must fit at least one of them.
    if (!expected.matched) {
      expected = sedGroups(CDCConfFileInputter::_ppregExpsBlocks[1], true, line);
    } else {
      expected.groups.push_back("");  // a product line has no extra
    }
    ASSERT_TRUE(expected.matched);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(expected.groups, (std::vector<std::string>{attribute, value, extra}));
  }
  // The two the reader's users rely on.
  std::string attribute, value, extra;
  CDCConfFileInputterTestAccess::exec(reader, preg, lines[0], attribute, value, extra);
  // The keyword pattern needs a non-empty last group. Without a blank to split at, the value takes
  // as much as it can and leaves one character: INS.MODE becomes "INS.MOD" and "E". In the same
  // way the table above gets "AL" and "L" from ALL.
  EXPECT_EQ("INS.MOD", value);
  EXPECT_EQ("E", extra);
  CDCConfFileInputterTestAccess::exec(reader, preg, lines[1], attribute, value, extra);
  // The two blanks inside the product belong to the value, and only the one at the end is cut off.
  EXPECT_EQ("MASTER_BIAS  FLAT", value);
  CDCConfFileInputterTestAccess::freeRexps(reader, preg, 2);
}

TEST(CDCConfFileInputterTest, SettingSubMatchesAgreeWithSed) {
  const std::string lines[] = {
      "Enable broken template shifting: Y",
      "Enable broken template shifting: N",
      "Enable broken template shifting:",
      "Enable broken template shifting: y",
      "Enable broken template shifting: Y \t",
      "Enable broken template shifting: Y\r",
      "Enable broken template shifting:YN",
      "  Enable extension downloading: Y",
      "Enable extension downloading:\t\tY",
      "Enable extension downloading: Yes",
      "KESMO clusters: arc-1.obs.org:7777,b:1 rest",
      "KESMO clusters:a:1",
      "KESMO clusters: arc_1:7777",
      "KESMO clusters: ",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE("'" + line + "'");
    // A new reader for each line, so a setting found in an earlier line cannot pass for a result
    // of this one.
    CDCConfFileInputter reader("");
    regex_t preg[3];
    ASSERT_EQ(0, CDCConfFileInputterTestAccess::compileSettings(reader, preg));
    // All start as false, so a flag that is true afterwards was set by this line.
    bool found[3] = {false, false, false};
    CDCConfFileInputterTestAccess::settingRetrieval(reader, preg, line, found);
    // The settings are already stored in the reader as strings and flags, so the patterns can go
    // before the results are compared.
    CDCConfFileInputterTestAccess::freeRexps(reader, preg, 3);
    const CDCConfFileSettings settings = reader.getConfFileSettings();
    for (int i = 0; i < 3; ++i) {
      // All three patterns are tried on every line, which also checks that a line for one setting
      // does not raise the flag of another.
      const SedMatch m = sedGroups(CDCConfFileInputter::_ppregExpsSettings[i], false, line);
      EXPECT_EQ(m.matched, found[i]) << i;
      if (!m.matched) continue;
      if (i == 0) {
        // The switch is on only if the captured value is exactly "Y". The comparison uses what sed
        // captured, so an empty value or another letter must leave it off.
        EXPECT_EQ(m.groups[1] == "Y", settings.isbrokenTemplateShiftEnabled());
      } else if (i == 1) {
        EXPECT_EQ(m.groups[1] == "Y", settings.isdownloadExtensionsEnabled());
      } else {
        EXPECT_EQ(m.groups[1], settings.kestHostPortList());
      }
    }
  }
}

}  // namespace
