// The frame descriptor as a value: normalisation, display names, copies, equality
// and order.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "CDCHeaderDescriptor.h"

namespace {

// The name is set first and the flag and number afterwards, yet the suffix follows them, so
// callers pass the bare name here.
CDCHeaderDescriptor named(const std::string& name, bool extension, int extId) {
  CDCHeaderDescriptor d;
  d.fileName(name);
  d.isanExtension(extension);
  d.ext_id(extId);
  return d;
}

// Fills just the two fields that the order looks at; the file name stays empty.
CDCHeaderDescriptor started(const std::string& tplStart, int expno) {
  CDCHeaderDescriptor d;
  d.set("", "", "", "", tplStart, 0, expno, "", false);
  return d;
}

// One quote is taken off at each end if there is one, then trailing blanks are removed. Leading
// blanks, tabs and inner quotes stay. For example, 'x, tab, blank' loses its quotes, then the
// blank, and stops at the tab. With two quotes at each end, ''x'' keeps one pair. A lone quote, or
// nothing but blanks, gives an empty text.
TEST(CDCHeaderDescriptorTest, Norm) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"'SCIENCE '", "SCIENCE"},
      {"'  x '", "  x"},
      {"abc'", "abc"},
      {"'it''s'", "it''s"},
      {"'", ""},
      {"''", ""},
      {"   ", ""},
      {"x\t", "x\t"},
      {"'x\t '", "x\t"},
      {"", ""},
      {"'abc", "abc"},
      {"' '", ""},
      {"a b  ", "a b"},
      {"''x''", "'x'"},
  };
  CDCHeaderDescriptor d;
  for (const auto& c : cases) EXPECT_EQ(c.out, d.norm(c.in)) << "'" << c.in << "'";
}

// The suffix appears only with the flag set, and then for any number, even 0 or -1. A name that
// already ends in a bracketed number is shown as it is: X.hdr[7] with number 3 does not become
// X.hdr[7][3].
TEST(CDCHeaderDescriptorTest, DisplayNamesAndCopiesOfCopies) {
  const struct {
    std::string name;
    bool extension;
    int extId;
    std::string shown;
  } cases[] = {
      {"/h/X.hdr", true, 2, "/h/X.hdr[2]"}, {"/h/X.hdr", false, 2, "/h/X.hdr"},
      {"X.hdr[7]", true, 3, "X.hdr[7]"},    {"X.hdr", true, 0, "X.hdr[0]"},
      {"X.hdr", true, -1, "X.hdr[-1]"},     {"'X.hdr '", false, 0, "X.hdr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CDCHeaderDescriptor d = named(c.name, c.extension, c.extId);
    EXPECT_EQ(c.shown, d.fileName());
    const CDCHeaderDescriptor copy(d);
    // A copy made from the display name instead of the stored parts could add the suffix again,
    // which a second generation would bring out.
    const CDCHeaderDescriptor copyOfCopy(copy);
    // Built empty first, so that the assignment operator runs and not the copy constructor.
    CDCHeaderDescriptor assignedTo;
    assignedTo = copyOfCopy;
    // The const reference gives all three addresses in the loop below the same type, which a
    // braced list in a range-for needs.
    const CDCHeaderDescriptor& assigned = assignedTo;
    for (const CDCHeaderDescriptor* x : {&copy, &copyOfCopy, &assigned}) {
      EXPECT_EQ(c.shown, x->fileName());
      EXPECT_EQ(c.extension, x->isanExtension());
      EXPECT_EQ(c.extId, x->ext_id());
      EXPECT_TRUE(*x == d);
    }
    // A list holds copies; sorting and copying it never adds a second suffix.
    std::list<CDCHeaderDescriptor> list{d, copy};
    std::list<CDCHeaderDescriptor> other = list;
    other.sort();
    for (const CDCHeaderDescriptor& x : other) EXPECT_EQ(c.shown, x.fileName());
  }
}

// An extension 1 of X.hdr equals a plain frame whose name is literally X.hdr[1]. Without the flag
// the number does not show, so frames numbered 1 and 2 are equal. Upper and lower case differ.
TEST(CDCHeaderDescriptorTest, EqualityIsByDisplayName) {
  const struct {
    CDCHeaderDescriptor a, b;
    bool equal;
  } cases[] = {
      {named("X.hdr", true, 1), named("X.hdr", false, 0), false},
      {named("X.hdr", true, 1), named("X.hdr[1]", false, 0), true},
      {named("X.hdr", true, 1), named("X.hdr", true, 2), false},
      {named("X.hdr", false, 1), named("X.hdr", false, 2), true},
      {named("X.hdr", false, 0), named("X.HDR", false, 0), false},
      {named("", false, 0), named("", false, 0), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.a.fileName() << " " << c.b.fileName();
    // Equality has to hold from both sides, so the operands are swapped as well.
    EXPECT_EQ(c.equal, c.b == c.a) << c.a.fileName() << " " << c.b.fileName();
  }
  // Nothing but the name counts.
  CDCHeaderDescriptor a = named("X.hdr", false, 0);
  CDCHeaderDescriptor b = a;
  b.set("SCIENCE", "OBJECT", "IMAGE", "IMG", "2008-01-01", 1, 2, "081.D-0123(A)", false);
  b.dp_id("ZEB.1");
  EXPECT_TRUE(a == b);
}

// The first ten characters of the template start are compared, then the exposure number. On one
// day, 05:00 with exposure 1 comes before 01:00 with exposure 2, because the time of day is
// ignored. A shorter start such as 2008-01 is a prefix of the full day and sorts first, even with
// exposure 5 against 1.
TEST(CDCHeaderDescriptorTest, OrderByTemplateDayThenExposure) {
  const struct {
    std::string startA;
    int expnoA;
    std::string startB;
    int expnoB;
    bool less, greater;
  } cases[] = {
      {"2008-01-02T00:10:00", 1, "2008-01-01T23:59:59", 9, false, true},
      {"2008-01-02T00:10:00", 9, "2008-01-01T23:59:59", 1, false, true},
      {"2008-01-01T05:00:00", 1, "2008-01-01T01:00:00", 2, true, false},
      {"2008-01-01T05:00:00", 2, "2008-01-01T01:00:00", 2, false, false},
      {"", 5, "2008-01-01", 1, true, false},
      {"2008-01", 5, "2008-01-01", 1, true, false},
      {"2008-01-01", 1, "2008-01-01T00:00:00", 1, false, false},
      {"", 1, "", 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startA + "/" + std::to_string(c.expnoA) + " " + c.startB + "/" +
                 std::to_string(c.expnoB));
    EXPECT_EQ(c.less, started(c.startA, c.expnoA) < started(c.startB, c.expnoB));
    // Greater is the same operator with its operands swapped. Where both results are false the
    // frames are equivalent, though not necessarily equal by name.
    EXPECT_EQ(c.greater, started(c.startB, c.expnoB) < started(c.startA, c.expnoA));
  }
  // Equivalent frames keep their order in a stable sort.
  std::list<CDCHeaderDescriptor> list{started("2008-01-02T01:00:00", 1),
                                      started("2008-01-01T05:00:00", 1),
                                      started("2008-01-01T01:00:00", 1)};
  // The sort of std::list is stable. The two frames of 1 January have the same exposure number, so
  // 05:00 stays ahead of 01:00 as inserted, and only the later day moves.
  list.sort();
  std::list<std::string> starts;
  for (const CDCHeaderDescriptor& d : list) starts.push_back(d.tpl_start());
  EXPECT_EQ(
      (std::list<std::string>{"2008-01-01T05:00:00", "2008-01-01T01:00:00", "2008-01-02T01:00:00"}),
      starts);
}

TEST(CDCHeaderDescriptorTest, SetNormalisesAndLeavesTheRestAlone) {
  CDCHeaderDescriptor d;
  EXPECT_EQ("", d.fileName());
  EXPECT_EQ(0, d.tpl_nexp());
  EXPECT_EQ(0, d.ext_id());
  EXPECT_FALSE(d.isanExtension());
  d.fileName("/h/ZEB.1.hdr");
  d.dp_id("ZEB.1");
  d.obs_mode("'v '");
  d.ext_id(3);
  // Raised here so that the false at the end of set() has something to change.
  d.isanExtension(true);
  d.set("'SCIENCE '", "'OBJECT'", "'IMAGE   '", "'IMG'", "'2008-01-01T01:02:03'", 3, 2,
        "'081.D-0123(A)'", false);
  EXPECT_EQ("SCIENCE", d.dpr_catg());
  EXPECT_EQ("OBJECT", d.dpr_type());
  EXPECT_EQ("IMAGE", d.dpr_tech());
  EXPECT_EQ("IMG", d.ins_mode());
  EXPECT_EQ("2008-01-01T01:02:03", d.tpl_start());
  EXPECT_EQ(3, d.tpl_nexp());
  EXPECT_EQ(2, d.tpl_expno());
  EXPECT_EQ("081.D-0123(A)", d.obs_prog_id());
  EXPECT_FALSE(d.isanExtension());
  // Although the number is still 3, the name has no suffix, because set() lowered the flag.
  EXPECT_EQ("/h/ZEB.1.hdr", d.fileName());
  EXPECT_EQ("ZEB.1", d.dp_id());
  // Its quotes and blank were removed by its own setter; set() does not touch it.
  EXPECT_EQ("v", d.obs_mode());
  EXPECT_EQ(3, d.ext_id());
}

}  // namespace
