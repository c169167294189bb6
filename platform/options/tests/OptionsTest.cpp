// The option rules over one table: what each word sequence yields, call by call, and
// the lines the library writes on standard error; the usage layout.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "OptArgvIter.h"
#include "Options.h"

namespace {

// "date" is both a full name and the start of two others, which sets exact names against prefixes;
// "date_" fits two entries and "date_t" just one. The null ends the table.
const char* const kTable[] = {
    "q|quiet",
    "S|synchro",
    "t:type <h or r>",
    "d:date <in YYYY-MM-DD>",
    "s:date_from <in YYYY-MM-DD>",
    "e:date_to <in YYYY-MM-DD>",
    nullptr,
};

// One return of the call operator: the code and the value, "<null>" for none.
struct Got {
  int code;
  std::string value;
  bool operator==(const Got& other) const { return code == other.code && value == other.value; }
};

// Lets a failed comparison print the code and value.
std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{" << g.code << ", " << g.value << "}";
}

// Keeps a missing value apart from an empty one, which "--type=" yields.
const std::string NUL = "<null>";

// Every return up to and including the first 0, at most a dozen.
std::vector<Got> readAll(const std::vector<const char*>& words, std::string& err) {
  // A full path, while the expected messages start with "tool:", so the cut to the base name is
  // checked too.
  Options options("/usr/local/bin/tool", kTable);
  OptArgvIter iter(static_cast<int>(words.size()), words.data());
  std::vector<Got> got;
  // Capturing lasts until GetCapturedStderr below, so the loop must not return early.
  testing::internal::CaptureStderr();
  // The limit ends the loop even if 0 never comes; the longest row needs five calls.
  for (int i = 0; i < 12; ++i) {
    // Not null and not a readable text, so every call has to overwrite it; a null here would hide
    // a call that forgot to.
    const char* value = reinterpret_cast<const char*>(1);
    const int code = options(iter, value);
    got.push_back({code, value ? value : NUL});
    if (code == 0) break;
  }
  err = testing::internal::GetCapturedStderr();
  return got;
}

TEST(Options, WordsToOptions) {
  // Each row lists the words, the returns up to the closing 0 and the exact text on standard
  // error. For "-xq" the unknown x costs one BADCHAR and one line, and q still comes out of the
  // same word. In the row with "--", the later "-S" is a plain word, so it yields POSITIONAL
  // instead of 'S'.
  const struct {
    const char* name;
    std::vector<const char*> words;
    std::vector<Got> expected;
    std::string err;
  } cases[] = {
      {"nothing", {}, {{0, NUL}}, ""},
      {"value apart and attached", {"-t", "h", "-dx"}, {{'t', "h"}, {'d', "x"}, {0, NUL}}, ""},
      {"flags bundled, the last one taking the rest as value",
       {"-qS", "-qth"},
       {{'q', NUL}, {'S', NUL}, {'q', NUL}, {'t', "h"}, {0, NUL}},
       ""},
      {"value apart is the next word whatever it looks like",
       {"-t", "-q"},
       {{'t', "-q"}, {0, NUL}},
       ""},
      {"long names with blank or equals, unique prefix",
       {"--type", "h", "--type=r", "--ty=p", "--qu"},
       {{'t', "h"}, {'t', "r"}, {'t', "p"}, {'q', NUL}, {0, NUL}},
       ""},
      {"an exact long name wins over the longer names it starts",
       {"--date", "D", "--date_t=E"},
       {{'d', "D"}, {'e', "E"}, {0, NUL}},
       ""},
      {"required value missing at the end", {"-q", "-t"}, {{'q', NUL}, {'t', NUL}, {0, NUL}}, ""},
      {"long name without its value at the end", {"--date_from"}, {{'s', NUL}, {0, NUL}}, ""},
      {"equals with nothing after it is an empty value",
       {"--type=", "-q"},
       {{'t', ""}, {'q', NUL}, {0, NUL}},
       ""},
      {"unknown short option, then the rest of the bundle",
       {"-xq"},
       {{Options::BADCHAR, NUL}, {'q', NUL}, {0, NUL}},
       "tool: unknown option -x.\n"},
      {"unknown long name",
       {"--none"},
       {{Options::BADCHAR, NUL}, {0, NUL}},
       "tool: unknown option --none.\n"},
      {"ambiguous prefix",
       {"--date_", "-q"},
       {{Options::AMBIGUOUS, NUL}, {'q', NUL}, {0, NUL}},
       "tool: ambiguous option --date_.\n"},
      {"flag given a value",
       {"--quiet=1"},
       {{Options::BADCHAR, NUL}, {0, NUL}},
       "tool: option --quiet takes no value.\n"},
      {"non-option words",
       {"word", "-", "-q"},
       {{Options::POSITIONAL, NUL}, {Options::POSITIONAL, NUL}, {'q', NUL}, {0, NUL}},
       "tool: unexpected argument \"word\".\ntool: unexpected argument \"-\".\n"},
      {"-- ends the options",
       {"-q", "--", "-S"},
       {{'q', NUL}, {Options::POSITIONAL, NUL}, {0, NUL}},
       "tool: unexpected argument \"-S\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    // Has to come before the check of err, which this call fills.
    EXPECT_EQ(c.expected, readAll(c.words, err));
    EXPECT_EQ(c.err, err);
  }
}

// Asking again at the end gives 0 again, because the iterator does not move past its last word.
// Rewinding the iterator is enough to start over here: no bundle is pending and no "--" was met,
// the two things that Options remembers between calls.
TEST(Options, EndStaysTheEndAndRewindStartsOver) {
  const char* const words[] = {"-q"};
  Options options("tool", kTable);
  OptArgvIter iter(1, words);
  const char* value = nullptr;
  EXPECT_EQ('q', options(iter, value));
  EXPECT_EQ(0, options(iter, value));
  EXPECT_EQ(0, options(iter, value));
  iter.rewind();
  EXPECT_EQ('q', options(iter, value));
}

TEST(Options, UsageListsTheTableInOrder) {
  Options options("/usr/local/bin/tool", kTable);
  std::ostringstream os;
  options.usage(os, "trailer text");
  // The argument text after the blank is printed as it stands in the table, and the colon that
  // marks a required value does not appear. The trailer gets its line end from usage.
  EXPECT_EQ(
      "Usage: tool [options]\n"
      "  -q, --quiet\n"
      "  -S, --synchro\n"
      "  -t, --type <h or r>\n"
      "  -d, --date <in YYYY-MM-DD>\n"
      "  -s, --date_from <in YYYY-MM-DD>\n"
      "  -e, --date_to <in YYYY-MM-DD>\n"
      "trailer text\n",
      os.str());
}

}  // namespace
