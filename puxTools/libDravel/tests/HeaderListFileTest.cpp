// The header list file: one descriptor written as a line, lines read back, and the
// reader over real files.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "CDCHeaderDescriptor.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// The descriptor from which the cases start, each changing what it is about. It has a full path
// and a dp_id, neither of which appears in the written line.
CDCHeaderDescriptor example() {
  CDCHeaderDescriptor d;
  d.fileName("/data/hdr/2008-01-01/X.hdr");
  d.dp_id("X");
  d.set("SCIENCE", "OBJECT", "IMAGE", "IMG", "2008-01-01T01:02:03", 3, 2, "081.D-0123(A)", false);
  d.obs_mode("v");
  return d;
}

std::string line(const CDCHeaderDescriptor& d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

// The ten values of a line, in the order in which they are written.
struct Fields {
  std::string name, catg, type, tech, insMode, tplStart;
  int nexp, expno;
  std::string progId, obsMode;
};

Fields fieldsOf(const CDCHeaderDescriptor& d) {
  return {d.fileName(),  d.dpr_catg(), d.dpr_type(),  d.dpr_tech(),    d.ins_mode(),
          d.tpl_start(), d.tpl_nexp(), d.tpl_expno(), d.obs_prog_id(), d.obs_mode()};
}

// Compares field by field, so that a failure names the value that differs.
void expectFields(const Fields& want, const CDCHeaderDescriptor& d) {
  const Fields got = fieldsOf(d);
  EXPECT_EQ(want.name, got.name);
  EXPECT_EQ(want.catg, got.catg);
  EXPECT_EQ(want.type, got.type);
  EXPECT_EQ(want.tech, got.tech);
  EXPECT_EQ(want.insMode, got.insMode);
  EXPECT_EQ(want.tplStart, got.tplStart);
  EXPECT_EQ(want.nexp, got.nexp);
  EXPECT_EQ(want.expno, got.expno);
  EXPECT_EQ(want.progId, got.progId);
  EXPECT_EQ(want.obsMode, got.obsMode);
  // A line carries none of these three, so after reading they must have their empty values,
  // whatever the descriptor held before.
  EXPECT_EQ("", d.dp_id());
  EXPECT_EQ(0, d.ext_id());
  EXPECT_FALSE(d.isanExtension());
}

// What the line of example() reads back as: the name without its directory, and the other fields
// unchanged.
const Fields EXAMPLE{"X.hdr", "SCIENCE", "OBJECT",        "IMAGE", "IMG", "2008-01-01T01:02:03",
                     3,       2,         "081.D-0123(A)", "v"};

// Writing and reading are checked separately because the round trip may lose something: the mode
// "vm" is written in full, but only its first letter is read back.
TEST(HeaderListFileTest, WrittenLinesReadBack) {
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(CDCHeaderDescriptor&);
    std::string written;
    Fields read;
  } cases[] = {
      {"the example", [](CDCHeaderDescriptor&) {},
       "X.hdr SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 3 2 081.D-0123(A) v", EXAMPLE},
      {"empty observing mode",
       [](CDCHeaderDescriptor& d) { d.obs_mode(""); },
       "X.hdr SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 3 2 081.D-0123(A) ",
       {"X.hdr", "SCIENCE", "OBJECT", "IMAGE", "IMG", "2008-01-01T01:02:03", 3, 2, "081.D-0123(A)",
        ""}},
      {"two-letter mode", [](CDCHeaderDescriptor& d) { d.obs_mode("vm"); },
       "X.hdr SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 3 2 081.D-0123(A) vm", EXAMPLE},
      {"empty instrument mode",
       [](CDCHeaderDescriptor& d) {
         // The empty value leaves two blanks side by side in the line. The reader takes them as an
         // empty field, so the fields behind it keep their places.
         d.set("SCIENCE", "OBJECT", "IMAGE", "", "2008-01-01T01:02:03", 3, 2, "081.D-0123(A)",
               false);
       },
       "X.hdr SCIENCE OBJECT IMAGE  2008-01-01T01:02:03 3 2 081.D-0123(A) v",
       {"X.hdr", "SCIENCE", "OBJECT", "IMAGE", "", "2008-01-01T01:02:03", 3, 2, "081.D-0123(A)",
        "v"}},
      {"negative counters",
       [](CDCHeaderDescriptor& d) {
         // Counters are written and read with their sign; -1 and 0 are not treated as missing.
         d.set("SCIENCE", "OBJECT", "IMAGE", "IMG", "2008-01-01T01:02:03", -1, 0, "081.D-0123(A)",
               false);
       },
       "X.hdr SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 -1 0 081.D-0123(A) v",
       {"X.hdr", "SCIENCE", "OBJECT", "IMAGE", "IMG", "2008-01-01T01:02:03", -1, 0, "081.D-0123(A)",
        "v"}},
      // A blank inside a value would split it and shift the observing mode out of place.
      {"blanks inside values",
       [](CDCHeaderDescriptor& d) {
         // Each inner or leading blank becomes an underscore and trailing ones are dropped: "  IMG
         // A " is written as "__IMG__A". The underscores stay when the line is read back.
         d.set("SCIENCE", "OBJECT", "IMAGE", "  IMG  A ", "2008-01-01T01:02:03", 3, 2,
               "081.D-0123(A) x", false);
       },
       "X.hdr SCIENCE OBJECT IMAGE __IMG__A 2008-01-01T01:02:03 3 2 081.D-0123(A)_x v",
       {"X.hdr", "SCIENCE", "OBJECT", "IMAGE", "__IMG__A", "2008-01-01T01:02:03", 3, 2,
        "081.D-0123(A)_x", "v"}},
      {"a name without a directory",
       [](CDCHeaderDescriptor& d) { d.fileName("Y.hdr"); },
       "Y.hdr SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 3 2 081.D-0123(A) v",
       {"Y.hdr", "SCIENCE", "OBJECT", "IMAGE", "IMG", "2008-01-01T01:02:03", 3, 2, "081.D-0123(A)",
        "v"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDCHeaderDescriptor d = example();
    c.change(d);
    EXPECT_EQ(c.written, line(d));
    CDCHeaderDescriptor back;
    // bindDescriptor returns 0 for a line it accepts and 1 for one it drops.
    ASSERT_EQ(0, back.bindDescriptor(line(d)));
    expectFields(c.read, back);
  }
}

TEST(HeaderListFileTest, AnExtensionIsItsNameAlone) {
  CDCHeaderDescriptor d = example();
  d.fileName("/h/X.hdr");
  d.ext_id(1);
  // With the flag set the line is reduced to the name and the extension number in brackets.
  d.isanExtension(true);
  EXPECT_EQ("X.hdr[1]", line(d));
  // Filled with leftovers on purpose: the flag, the extension number 4 and the dp_id have to be
  // gone after reading, while the mode "q" stays. The "[1]" remains part of the name and does not
  // set ext_id.
  CDCHeaderDescriptor back = example();
  back.obs_mode("q");
  back.isanExtension(true);
  back.ext_id(4);
  back.dp_id("X");
  ASSERT_EQ(0, back.bindDescriptor("X.hdr[1]"));
  // A bare name clears every field it does not read but the observing mode.
  expectFields({"X.hdr[1]", "", "", "", "", "", 0, 0, "", "q"}, back);
}

TEST(HeaderListFileTest, ShortAndOddLines) {
  // A field between the name and the mode counts only when a blank follows it: "X.hdr SCIENCE"
  // loses the category, "X.hdr SCIENCE " keeps it. Counters are read as far as they are digits, so
  // "7x" gives 7 and "x" gives 0, and values too large are held at the limits of int. Of the mode
  // only the first letter is taken, so a carriage return or more words after it do no harm.
  const struct {
    std::string text;
    int result;
    Fields read;
  } cases[] = {
      {"X.hdr SCIENCE", 0, {"X.hdr", "", "", "", "", "", 0, 0, "", ""}},
      {"X.hdr SCIENCE ", 0, {"X.hdr", "SCIENCE", "", "", "", "", 0, 0, "", ""}},
      {"X.hdr a b c d e 3 4 ", 0, {"X.hdr", "a", "b", "c", "d", "e", 3, 4, "", ""}},
      {"X.hdr a b c d e 3", 0, {"X.hdr", "a", "b", "c", "d", "e", 0, 0, "", ""}},
      {"X.hdr a b c d e 3 4 p", 0, {"X.hdr", "a", "b", "c", "d", "e", 3, 4, "", ""}},
      {"X.hdr a b c d e 3 4 p ", 0, {"X.hdr", "a", "b", "c", "d", "e", 3, 4, "p", ""}},
      {"X.hdr a b c d e 7x -2y p v more", 0, {"X.hdr", "a", "b", "c", "d", "e", 7, -2, "p", "v"}},
      {"X.hdr a b c d e x +5 p v", 0, {"X.hdr", "a", "b", "c", "d", "e", 0, 5, "p", "v"}},
      {"X.hdr a b c d e 99999999999 -99999999999 p v",
       0,
       {"X.hdr", "a", "b", "c", "d", "e", 2147483647, -2147483647 - 1, "p", "v"}},
      {"X.hdr a b c d e 1 2 p v\r", 0, {"X.hdr", "a", "b", "c", "d", "e", 1, 2, "p", "v"}},
      {"X.hdr  b c d e 1 2 p v", 0, {"X.hdr", "", "b", "c", "d", "e", 1, 2, "p", "v"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    CDCHeaderDescriptor d;
    EXPECT_EQ(c.result, d.bindDescriptor(c.text));
    expectFields(c.read, d);
  }
  // A line that is empty or starts with a blank has no name. It is refused with 1, and the
  // descriptor keeps what it had.
  for (const std::string& dropped : {std::string(""), std::string(" X.hdr a"), std::string(" ")}) {
    CDCHeaderDescriptor d;
    d.fileName("kept");
    EXPECT_EQ(1, d.bindDescriptor(dropped)) << "'" << dropped << "'";
    EXPECT_EQ("kept", d.fileName());
  }
  // A display name ending in "/" writes an empty first field.
  CDCHeaderDescriptor dir = example();
  // Nothing follows the last slash, so the written line starts with a blank and is dropped on
  // reading like those above.
  dir.fileName("/data/hdr/");
  CDCHeaderDescriptor back;
  EXPECT_EQ(1, back.bindDescriptor(line(dir)));
}

TEST(HeaderListFileTest, FactoryReadsAFile) {
  testsupport::TempDir dir("hdrlist");
  // Much longer than an ordinary name, to show that the reader does not cut lines at this length.
  const std::string longName(300, 'L');
  // Six lines, of which four count: the empty one and the one with a leading blank are skipped.
  // The CALIB line ends in two blanks, for an empty programme id and mode, and the last line has
  // no line break.
  testsupport::writeFile(dir / "list.txt",
                         "X.hdr SCIENCE OBJECT IMAGE IMG 2008-01-01T01:02:03 3 2 081.D-0123(A) v\n"
                         "\n"
                         " B.hdr dropped\n"
                         "B.hdr[1]\n" +
                             longName + " CALIB BIAS IMAGE IMG 2008-01-01T02:00:00 1 1  \n" +
                             "C.hdr");
  // The caller owns the returned list, hence the unique_ptr.
  std::unique_ptr<t_header_descriptor_lst> list(CDCHeaderDescriptor::factory(dir / "list.txt"));
  ASSERT_NE(nullptr, list);
  // Stops the test here if entries are missing, before the iterator below could run past the end.
  ASSERT_EQ(4u, list->size());
  auto it = list->begin();
  expectFields(EXAMPLE, *it++);
  expectFields({"B.hdr[1]", "", "", "", "", "", 0, 0, "", ""}, *it++);
  expectFields({longName, "CALIB", "BIAS", "IMAGE", "IMG", "2008-01-01T02:00:00", 1, 1, "", ""},
               *it++);
  expectFields({"C.hdr", "", "", "", "", "", 0, 0, "", ""}, *it++);

  // A missing file and a directory in place of a file both give an empty list, not a null pointer.
  for (const std::string& path : {dir / "missing.txt", dir.path()}) {
    std::unique_ptr<t_header_descriptor_lst> none(CDCHeaderDescriptor::factory(path));
    ASSERT_NE(nullptr, none) << path;
    EXPECT_TRUE(none->empty()) << path;
  }
}

}  // namespace
