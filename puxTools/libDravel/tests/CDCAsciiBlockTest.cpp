/*
 * Feeds lines of base, attribute and value to a CDCAsciiBlock and checks the answer of set after
 * each one, then the product, the keyword map and isCompleted. Within a case one block takes the
 * lines in order, so an answer depends on the lines before it. The table shows that a product and
 * a keyword line together complete the block, that the exact product ALL does so alone, and that
 * lines with another base leave it as it was. Two smaller tests read the flags directly and show
 * that copies share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDCAsciiBlock.h"

namespace {

const char* const PRODUCT = "Product to download:";
const char* const KEYWORD = "FITS key defining data set:";

// The three arguments of one set call. In a product line the name stands in attrib and value stays
// empty.
struct Line {
  const char* base;
  const char* attrib;
  const char* value;
};

TEST(CDCAsciiBlockTest, CompletesOnceProductAndDataSetAreGiven) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    // Needs one entry per line and at least one entry: the loop indexes it with the line's index,
    // and back() is compared with isCompleted.
    std::vector<bool> results;  // set's answer after each line
    std::string product;
    t_fitskw_value_map map;
  } cases[] = {
      {"ALL alone", {{PRODUCT, "ALL", ""}}, {true}, "ALL", {}},
      {"product then keyword",
       {{PRODUCT, "MASTER_BIAS", ""}, {KEYWORD, "DET.WIN1.BINX", "1"}},
       {false, true},
       "MASTER_BIAS",
       {{"DET.WIN1.BINX", "1"}}},
      {"keyword alone", {{KEYWORD, "INS.MODE", "IMG"}}, {false}, "", {{"INS.MODE", "IMG"}}},
      {"same keyword twice keeps the later value",
       {{PRODUCT, "FLAT", ""}, {KEYWORD, "INS.MODE", "IMG"}, {KEYWORD, "INS.MODE", "SPEC"}},
       {false, true, true},
       "FLAT",
       {{"INS.MODE", "SPEC"}}},
      {"two keywords in byte order",
       {{PRODUCT, "FLAT", ""}, {KEYWORD, "INS.MODE", "IMG"}, {KEYWORD, "DET.BINX", "2"}},
       {false, true, true},
       "FLAT",
       {{"DET.BINX", "2"}, {"INS.MODE", "IMG"}}},
      {"a second product clears no flag",
       {{PRODUCT, "ALL", ""}, {PRODUCT, "BIAS", ""}},
       {true, true},
       "BIAS",
       {}},
      {"all", {{PRODUCT, "all", ""}}, {false}, "all", {}},
      {"All", {{PRODUCT, "All", ""}}, {false}, "All", {}},
      {"the ALL keyword line, split",
       {{PRODUCT, "BIAS", ""}, {KEYWORD, "AL", "L"}},
       {false, true},
       "BIAS",
       {{"AL", "L"}}},
      {"another base changes nothing",
       {{"Product to download", "X", ""}, {"KESMO clusters:", "h:1", "v"}},
       {false, false},
       "",
       {}},
      {"another base keeps completeness",
       {{PRODUCT, "ALL", ""}, {"Other:", "X", "Y"}},
       {true, true},
       "ALL",
       {}},
  };
  for (const Case& c : cases) {
    CDCAsciiBlock block;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const Line& line = c.lines[i];
      EXPECT_EQ(c.results[i], block.set(line.base, line.attrib, line.value)) << c.name << " " << i;
    }
    EXPECT_EQ(c.product, block.product()) << c.name;
    EXPECT_EQ(c.map, block.fitsKwMapCopy()) << c.name;
    EXPECT_EQ(c.results.back(), block.isCompleted()) << c.name;
  }
}

TEST(CDCAsciiBlockTest, FlagsStartFalseAndAreKeptApart) {
  CDCAsciiBlock block;
  EXPECT_FALSE(block.boolLst()[0]);
  EXPECT_FALSE(block.boolLst()[1]);
  // A keyword before any product raises entry 1 and leaves entry 0 down, so the block is not
  // complete yet.
  block.set(KEYWORD, "INS.MODE", "IMG");
  EXPECT_FALSE(block.boolLst()[0]);
  EXPECT_TRUE(block.boolLst()[1]);
}

TEST(CDCAsciiBlockTest, ACopyIsIndependent) {
  CDCAsciiBlock block;
  block.set(PRODUCT, "FLAT", "");
  block.set(KEYWORD, "INS.MODE", "IMG");
  CDCAsciiBlock copy(block);
  EXPECT_TRUE(copy.isCompleted());
  EXPECT_EQ("FLAT", copy.product());
  // One value is changed and one key added through the copy, so a map shared with the source would
  // show either write.
  copy.fitsKwMap()["INS.MODE"] = "SPEC";
  copy.fitsKwMap()["DET.BINX"] = "1";
  EXPECT_EQ((t_fitskw_value_map{{"INS.MODE", "IMG"}}), block.fitsKwMapCopy());

  t_dc_ascii_block_lst list;
  // push_back stores a copy, so the product set on the list's element must not reach block.
  list.push_back(block);
  list.front().set(PRODUCT, "BIAS", "");
  EXPECT_EQ("FLAT", block.product());
}

}  // namespace
