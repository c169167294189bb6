// The configuration reader, in process: one line (or a few) in, cards or the exact
// error line out.
#include "PelliskConfig.h"

#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// "keyword/type/svalue/comment/l/i/d" per card, cards joined by "; ", HDUs by " || ".
std::string describe(const multiExtensionHeader& headers) {
  // Separators are written before every item but the first, so an empty primary header followed by
  // one extension shows as " || " at the very start.
  std::ostringstream out;
  for (size_t h = 0; h < headers.size(); ++h) {
    if (h > 0) out << " || ";
    for (size_t i = 0; i < headers[h].size(); ++i) {
      const card& c = headers[h][i];
      if (i > 0) out << "; ";
      out << c.keyword << "/" << c.type << "/" << c.svalue << "/" << c.comment << "/" << c.lvalue
          << "/" << c.ivalue << "/" << c.dvalue;
    }
  }
  return out.str();
}

struct ParseResult {
  int rc;
  std::string printed;
  std::string cards;
  std::string fileList;
};

ParseResult parse(const testsupport::TempDir& dir, const std::string& text) {
  testsupport::writeFile(dir / "cfg", text);
  multiExtensionHeader headers;
  std::ostringstream fileList;
  testing::internal::CaptureStdout();
  const int rc = parse_config_file((dir / "cfg").c_str(), headers, fileList);
  // Text still held in the stdio buffer must reach the captured stream before it is collected.
  std::fflush(stdout);
  return {rc, testing::internal::GetCapturedStdout(), describe(headers), fileList.str()};
}

TEST(PelliskConfigTest, LinesToCardsOrErrors) {
  testsupport::TempDir dir("pellcfg");
  // The file must exist, because the reader resolves EXTNAME paths and rejects those it can't
  // find.
  testsupport::writeFile(dir / "data.log", "x");
  const std::string data = dir / "data.log";
  const std::string long85(85, 'v');
  // Type codes are 0 STRING, 1 LOGICAL, 2 INT and 3 DOUBLE. A dotted keyword gains the HIERARCH
  // ZEB prefix and its dots become spaces. An empty field vanishes, so "KEY|STRING||text" takes
  // text as the value, while a field of blanks stays as an empty value. Numbers are read as far as
  // they go: 12abc gives 12, abc gives 0, neither an error. "#" marks a comment only in the first
  // column. The 85-character value is cut to 79, and EXTNAME opens a new HDU.
  struct Case {
    std::string text;
    int rc;
    std::string printed;
    std::string cards;
  } cases[] = {
      {"      \n", 0, "", ""},
      {"KEY | STRING |   | text\n", 0, "", "KEY/0//text/0/0/0"},
      {"   # text\n", -1, "ERROR: Could not parse line: # text\n", ""},
      {"#KEY|INT|1\n", 0, "", ""},
      {"KEY | STRING\n", -1, "ERROR: Could not parse line: KEY | STRING\n", ""},
      {"A|INT|42|c|extra\n", 0, "", "A/2/42/c/0/42/0"},
      {"A | string | x\n", -1, "ERROR: Unsupported type string for keyword A\n", ""},
      {"A.B | LOGICAL | t\n", -1, "ERROR: Invalid logical value t for keyword HIERARCH ZEB A B\n",
       ""},
      {"L|LOGICAL|T\nM|LOGICAL|F|no\n", 0, "", "L/1/T//1/0/0; M/1/F/no/0/0/0"},
      {"PRO.DATASET | INT | 12abc | set\n", 0, "", "HIERARCH ZEB PRO DATASET/2/12abc/set/0/12/0"},
      {"D|DOUBLE|2.5e3\nE|DOUBLE|abc\n", 0, "", "D/3/2.5e3//0/0/2500; E/3/abc//0/0/0"},
      {"X.EXTNAME | STRING | v\n", 0, "", "HIERARCH ZEB X EXTNAME/0/v//0/0/0"},
      {"MJD-OBS|DOUBLE|1.5\n", 0, "", "MJD-OBS/3/1.5//0/0/1.5"},
      {"K|STRING|" + long85 + "\n", 0, "", "K/0/" + long85.substr(0, 79) + "//0/0/0"},
      {"KEY|STRING||text\n", 0, "", "KEY/0/text//0/0/0"},
      {"EXTNAME|STRING|" + data + "|f\nC|INT|1\n", 0, "",
       " || EXTNAME/0/" + data + "/f/0/0/0; C/2/1//0/1/0"},
      {"A|INT|1\nEXTNAME|STRING|" + dir.path() + "/nosuch\nC|INT|1\n", -1,
       "ERROR: Could not resolve file " + dir.path() + "/nosuch\n", ""},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse(dir, c.text);
    EXPECT_EQ(c.rc, r.rc) << c.text;
    EXPECT_EQ(c.printed, r.printed) << c.text;
    // Cards are compared only after success; for a rejected text the return code and the error
    // line are what counts.
    if (c.rc == 0) {
      EXPECT_EQ(c.cards, r.cards) << c.text;
    }
  }
}

// Both paths take a detour, "/./" in one and up and back down through the parent in the other, so
// plain copying of the text would fail. Every path is preceded by a space, the first one too.
TEST(PelliskConfigTest, FileListHoldsResolvedPathsInOrder) {
  testsupport::TempDir dir("pellcfg");
  testsupport::writeFile(dir / "a.txt", "a");
  testsupport::writeFile(dir / "b.txt", "b");
  const ParseResult r =
      parse(dir,
            "PRO.DATASET|STRING|ds\n"
            "EXTNAME|STRING|" +
                dir.path() +
                "/./a.txt\n"
                "EXTNAME|STRING|" +
                dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/b.txt\n");
  ASSERT_EQ(0, r.rc) << r.printed;
  EXPECT_EQ(" " + (dir / "a.txt") + " " + (dir / "b.txt"), r.fileList);
}

TEST(PelliskConfigTest, TokenizeAndStrip) {
  std::vector<std::string> tokens;
  // Runs of delimiters, also at either end, yield no empty tokens.
  tokenize("||a||b c|", tokens, "|");
  EXPECT_EQ((std::vector<std::string>{"a", "b c"}), tokens);
  tokenize("", tokens, "|");
  // tokenize appends and does not clear: the empty text adds nothing and the two earlier tokens
  // remain.
  EXPECT_EQ(2u, tokens.size());

  std::string s = "  \tx y \t  ";
  strip(s);
  // Only spaces are stripped, so trimming stops at the tabs and keeps the space between y and the
  // second tab.
  EXPECT_EQ("\tx y \t", s);
  s = "     ";
  strip(s);
  EXPECT_EQ("", s);
}

}  // namespace
