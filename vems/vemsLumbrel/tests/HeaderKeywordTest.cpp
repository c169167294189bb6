// The compressed headers (dp_headers) and the selected keywords (dp_keywords).
#include <algorithm>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "LumbrelFixture.h"

namespace {

using namespace lumbreltest;

// Checks two products of a frame's header: the compressed text of each unit in dp_headers and the
// keywords picked by patterns in dp_keywords. Expected values come from independent tools: cfitsio
// for the header text, Python's zlib for the decompression and grep for the matching. Keyword
// tests must fill obs_tables and obs_columns before the ingestion, since the selection is read
// from there. The journal of SQL batches shows what was attempted even where a rollback leaves no
// rows.
class LumbrelHeaderKeywordTest : public LumbrelFixture {
 protected:
  // The header text of every unit as cfitsio gives it.
  static std::vector<std::string> headers(const std::string& path) {
    // cfitsio calls do nothing once status is non-zero, so a file that can't be opened leaves
    // count at 0 and gives an empty list.
    std::vector<std::string> texts;
    fitsfile* f = nullptr;
    int status = 0, count = 0;
    // Opens the name literally, without cfitsio's extended file name syntax.
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_get_num_hdus(f, &count, &status);
    for (int i = 1; i <= count; ++i) {
      char* text = nullptr;
      int n = 0;
      fits_movabs_hdu(f, i, nullptr, &status);
      // The zero and the null list exclude nothing, so commentary cards stay in the text. cfitsio
      // allocates the string, and the caller has to free it with fits_free_memory.
      fits_hdr2str(f, 0, nullptr, 0, &text, &n, &status);
      texts.push_back(text ? text : "");
      if (text) fits_free_memory(text, &status);
    }
    fits_close_file(f, &status);
    return texts;
  }
  // Inflates "0x..." with Python's zlib.
  static std::string inflate(const std::string& hex) {
    std::string out;
    // The hexadecimal text goes in through standard input because a large header gives more than
    // 100000 characters, too much to rely on for a command line argument. The slice t[2:] drops
    // the leading "0x".
    testsupport::runProgram({"/usr/bin/python3", "-c",
                             "import sys,zlib;t=sys.stdin.read().strip();"
                             "sys.stdout.write(zlib.decompress(bytes.fromhex(t[2:])).decode())"},
                            hex, &out);
    return out;
  }
  // Lets grep decide which names match, as a reference for the program's own matching. The set
  // drops repeats and sorts the names.
  static std::set<std::string> grepNames(const std::vector<std::string>& names,
                                         const std::string& pattern) {
    std::string in, out;
    for (const auto& n : names) in += n + "\n";
    testsupport::runProgram({"/bin/grep", "-E", pattern}, in, &out);
    std::set<std::string> found;
    size_t start = 0;
    // Takes just lines closed by a newline, so empty output gives an empty set.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      found.insert(out.substr(start, nl - start));
    return found;
  }
  // The patterns go into the SQL text unescaped and so must not contain a single quote. The
  // instrument must equal the INSTRUME card of the frame for the selection to apply.
  void selectKeywords(const std::vector<std::string>& patterns) {
    query("insert into observations..obs_tables values ('dp_keywords', 'KWC')");
    int n = 0;
    for (const auto& p : patterns)
      query("insert into observations..obs_columns values ('dp_keywords', 'p" +
            std::to_string(n++) + "', 'varchar', '" + p + "')");
  }
};

const std::vector<Card> CARDS = {
    str("INSTRUME", "KWC"),
    comment("a commentary card before the selected keywords"),
    str("OBJECT", "NGC 1234"),
    num("EXPTIME", 30.5),
    integer("HIERARCH ZEB DET NDIT", 4),
    logical("HIERARCH ZEB DET SHUT OPEN", true),
    logical("HIERARCH ZEB DET SHUT BROKEN", false),
    str("HIERARCH ZEB OBS NAME", "it's a name"),
};

TEST_F(LumbrelHeaderKeywordTest, EveryHeaderCompressedAndASecondIngestionChangesNothing) {
  const std::string path = frame("KWC.2007-03-04T02:00:00.000.fits", CARDS, 2);
  ingest(path);
  const auto rows = query("select ext_id, hdr_data from observations..dp_headers order by ext_id");
  const auto expected = headers(path);
  // Two extensions and the primary header make three units. The test stops here on a different
  // count, because the loop below uses the row number as an index into expected.
  ASSERT_EQ(3u, rows.size()) << log_;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string hex = rows[i].substr(rows[i].find('\t') + 1);
    EXPECT_EQ(std::to_string(i), rows[i].substr(0, rows[i].find('\t')));
    EXPECT_EQ(expected[i], inflate(hex)) << i;
    // A header card is 80 characters long, so the last card starts 80 from the end; it must be
    // END, which shows that the reference text is complete.
    EXPECT_EQ("END", expected[i].substr(expected[i].size() - 80, 3));
  }
  EXPECT_TRUE(logHas("header KWC.2007-03-04T02:00:00.000.fits[2] inserted in dp_headers table"));
  // The statements carry the block as upper-case hexadecimal.
  for (const auto& e : db_.journal()) {
    if (e.kind != "batch" || e.text.find("INSERT INTO observations..dp_headers") != 0) continue;
    const std::string hex = e.text.substr(e.text.find("0x") + 2);
    // Behind "0x" the one character that is no upper-case hexadecimal digit must be the last,
    // which closes the statement. A lower-case digit would be found earlier and fail the check.
    EXPECT_EQ(hex.size() - 1, hex.find_first_not_of("0123456789ABCDEF")) << e.text;
  }

  ingest(path);
  // One message for each of the three units: the repeat is refused header by header.
  EXPECT_EQ(3, logCount("not inserted in dp_headers table")) << log_;
  EXPECT_EQ(rows, query("select ext_id, hdr_data from observations..dp_headers order by ext_id"));
}

TEST_F(LumbrelHeaderKeywordTest, ALargeHeaderPassesInOneStatement) {
  // Cards of pseudo-random digits barely compress: the statement passes 100 kB.
  std::vector<Card> cards = {str("INSTRUME", "KWC")};
  unsigned seed = 12345;
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    for (int j = 0; j < 70; ++j) {
      // The fixed seed gives the same header on each run. Unsigned overflow wraps by definition,
      // and the digit is taken from bit 16 upwards because the low bits of such a generator repeat
      // quickly.
      seed = seed * 1103515245u + 12345u;
      text += "0123456789ABCDEF"[(seed >> 16) & 15];
    }
    cards.push_back(comment(text));
  }
  const std::string path = frame("KWC.2007-03-04T02:00:05.000.fits", cards);
  ingest(path);
  const auto rows = query("select hdr_data from observations..dp_headers");
  ASSERT_EQ(1u, rows.size()) << log_;
  // Each digit carries 4 random bits: 1500 * 70 * 4 bits are 52500 bytes, or 105000 hexadecimal
  // characters, which compression can hardly undercut.
  EXPECT_GT(rows[0].size(), 100000u);
  EXPECT_EQ(headers(path)[0], inflate(rows[0]));
}

TEST_F(LumbrelHeaderKeywordTest, NoHeadersWhenSwitchedOff) {
  ingest(frame("KWC.2007-03-04T02:00:01.000.fits", CARDS, 1), {"-ingestComprHdr", "0"});
  EXPECT_TRUE(query("select dp_id from observations..dp_headers").empty());
  // Switching the headers off must not stop the frame's own row.
  EXPECT_EQ(1u, query("select dp_id from observations..data_products").size());
}

TEST_F(LumbrelHeaderKeywordTest, PatternsSelectKeywordsAsGrepDoes) {
  const std::vector<std::string> patterns = {"^ZEB DET", "^OBJ|TIME$", "SHUT"};
  selectKeywords(patterns);
  const std::string path = frame("KWC.2007-03-04T02:00:02.000.fits", CARDS);
  ingest(path);
  // The names as the patterns see them: HIERARCH is left off, so "^ZEB DET" can match at the
  // start. Names that no pattern matches are listed too, so that a selection that is too wide
  // fails.
  std::vector<std::string> names = {"SIMPLE",
                                    "BITPIX",
                                    "NAXIS",
                                    "EXTEND",
                                    "INSTRUME",
                                    "OBJECT",
                                    "EXPTIME",
                                    "ZEB DET NDIT",
                                    "ZEB DET SHUT OPEN",
                                    "ZEB DET SHUT BROKEN",
                                    "ZEB OBS NAME"};
  // The first pattern finds three names, the second OBJECT and EXPTIME, and the third two that are
  // already there: five in all.
  std::set<std::string> wanted;
  for (const auto& p : patterns) {
    const auto found = grepNames(names, p);
    wanted.insert(found.begin(), found.end());
  }
  std::vector<std::string> expected(wanted.begin(), wanted.end());
  std::vector<std::string> stored =
      query("select keyword from observations..dp_keywords order by keyword");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, stored) << log_;
  EXPECT_EQ(
      std::vector<std::string>({"EXPTIME\t30.5\tD\ta number", "OBJECT\tNGC 1234\tS\ta text",
                                "ZEB DET NDIT\t4\tI\tan integer",
                                "ZEB DET SHUT BROKEN\tF\tL\ta flag",
                                "ZEB DET SHUT OPEN\tT\tL\ta flag"}),
      query(
          "select keyword, value, type, comment from observations..dp_keywords order by keyword"));
  // "ZEB DET SHUT OPEN" matches two patterns: tried twice, stored once.
  EXPECT_EQ(2u, journalCount("'ZEB DET SHUT OPEN'"));
  EXPECT_TRUE(logHas("inserted in dp_keywords table (5 keywords out of")) << log_;

  ingest(path);
  EXPECT_TRUE(logHas("frame KWC.2007-03-04T02:00:02.000.fits not inserted in dp_keywords table"))
      << log_;
  // The journal spans both runs, so a count of one also shows that the first run, with its keyword
  // tried twice, was not rolled back.
  EXPECT_EQ(1u, journalCount("ROLLBACK TRANSACTION"));
  EXPECT_EQ(stored, query("select keyword from observations..dp_keywords order by keyword"));
}

TEST_F(LumbrelHeaderKeywordTest, APatternThatDoesNotCompileStopsThoseAfterIt) {
  // List order is the reverse of the query: "(" comes first, then "OBJECT".
  selectKeywords({"OBJECT", "("});
  ingest(frame("KWC.2007-03-04T02:00:03.000.fits", CARDS));
  EXPECT_TRUE(query("select keyword from observations..dp_keywords").empty());
  // Reported for every keyword; the log folds the repeats of one message.
  EXPECT_TRUE(logHas("[ERROR] could not compile: (")) << log_;
  // Shows that no insert was attempted, which the empty table alone can't prove, since a rollback
  // would empty it as well.
  EXPECT_EQ(0u, journalCount("INSERT INTO dp_keywords"));
  EXPECT_EQ(1u, journalCount("ROLLBACK TRANSACTION"));
  EXPECT_TRUE(logHas("not inserted in dp_keywords table")) << log_;
}

TEST_F(LumbrelHeaderKeywordTest, NoSelectionForTheInstrumentWritesNothing) {
  query("insert into observations..obs_tables values ('dp_keywords', 'FELN')");
  // The pattern would match any keyword, so an empty table can come just from the instrument not
  // matching.
  query("insert into observations..obs_columns values ('dp_keywords', 'p', 'varchar', '.*')");
  ingest(frame("KWC.2007-03-04T02:00:04.000.fits", CARDS));
  EXPECT_TRUE(query("select keyword from observations..dp_keywords").empty());
  EXPECT_FALSE(logHas("dp_keywords")) << log_;
}

}  // namespace
