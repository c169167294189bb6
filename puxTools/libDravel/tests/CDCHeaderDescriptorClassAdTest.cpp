// Frame descriptors turned into ClassAd records and records turned back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDCClassAdLstOwner.h"
#include "CDCHeaderDescriptor.h"
#include "ClassAd.h"
#include "ClassAdUnParser.h"

namespace {

// A primary frame, as the last argument of set() is the extension flag. Callers that want an
// extension must therefore raise the flag after this call. The empty instrument mode and the
// negative exposure number are there to show how such values travel. The observing mode has its
// own setter because set() does not take it.
CDCHeaderDescriptor frame(const std::string& mode) {
  CDCHeaderDescriptor d;
  d.fileName("/data/hdr/2008-01-01/X.hdr");
  d.dp_id("X");
  d.set("SCIENCE", "OBJECT", "IMAGE", "", "2008-01-01T01:02:03", 3, -2, "081.D-0123(A)", false);
  d.obs_mode(mode);
  return d;
}

// Name = printed value, attribute by attribute in the record's order.
std::vector<std::string> printed(const ZelClassAd& ad) {
  std::vector<std::string> lines;
  const classad::ClassAdUnParser unparser;
  for (const ZelClassAd::Attribute& attribute : ad) {
    std::string line = attribute.first + " = ";
    // Unparse appends to the text it is given, so the name written before it stays in front.
    unparser.Unparse(line, attribute.second);
    lines.push_back(line);
  }
  return lines;
}

TEST(CDCHeaderDescriptorClassAdTest, DescriptorsBecomeRecordsInOrder) {
  // A null list gives a null result, whereas the empty list below gives a list with no records.
  // Callers can tell the two apart.
  EXPECT_EQ(nullptr, CDCHeaderDescriptor::factory(static_cast<t_header_descriptor_lst*>(nullptr)));
  t_header_descriptor_lst none;
  const CDCClassAdLstOwner empty(CDCHeaderDescriptor::factory(&none));
  ASSERT_NE(nullptr, empty.get());
  EXPECT_TRUE(empty.get()->empty());

  CDCHeaderDescriptor extension = frame("");
  extension.ext_id(1);
  extension.isanExtension(true);
  t_header_descriptor_lst descriptors{frame("v"), frame(""), extension};
  const CDCClassAdLstOwner records(CDCHeaderDescriptor::factory(&descriptors));
  // Checked with ASSERT because the iterator below is dereferenced three times without a test for
  // the end.
  ASSERT_EQ(3u, records.get()->size());
  auto record = records.get()->begin();
  const std::vector<std::string> common{"HIERARCH_ZEB_DPR_CATG = \"SCIENCE\"",
                                        "HIERARCH_ZEB_DPR_TYPE = \"OBJECT\"",
                                        "HIERARCH_ZEB_DPR_TECH = \"IMAGE\"",
                                        "HIERARCH_ZEB_INS_MODE = \"\"",
                                        "HIERARCH_ZEB_TPL_START = \"2008-01-01T01:02:03\"",
                                        "HIERARCH_ZEB_TPL_NEXP = 3",
                                        "HIERARCH_ZEB_TPL_EXPNO = -2",
                                        "HIERARCH_ZEB_OBS_PROG_ID = \"081.D-0123(A)\""};
  // The three expected records share the eight common attributes. Only the file name in front and
  // the observing mode at the end can differ.
  std::vector<std::string> withMode{"FILENAME = \"/data/hdr/2008-01-01/X.hdr\""};
  withMode.insert(withMode.end(), common.begin(), common.end());
  std::vector<std::string> withoutMode = withMode;
  // An empty observing mode leaves its attribute out, while an empty instrument mode is still
  // written as an empty string. The copy without the mode is taken before this line for that
  // reason.
  withMode.push_back("HIERARCH_ZEB_OBS_MODE = \"v\"");
  EXPECT_EQ(withMode, printed(**record++));
  EXPECT_EQ(withoutMode, printed(**record++));
  // The extension's record holds the display name: flag set and number 1 give the suffix [1].
  withoutMode[0] = "FILENAME = \"/data/hdr/2008-01-01/X.hdr[1]\"";
  EXPECT_EQ(withoutMode, printed(**record));
  // Integers stay integers, for comparisons with numbers.
  int nexp = 0;
  EXPECT_TRUE((*record)->EvaluateAttrInt("HIERARCH_ZEB_TPL_NEXP", nexp));
}

TEST(CDCHeaderDescriptorClassAdTest, RecordsBackToDescriptors) {
  CDCHeaderDescriptor extension = frame("");
  extension.ext_id(1);
  extension.isanExtension(true);
  t_header_descriptor_lst descriptors{frame("v"), extension};
  const CDCClassAdLstOwner records(CDCHeaderDescriptor::factory(&descriptors));

  const CDCHeaderDescriptor primary(*records.get()->front());
  EXPECT_EQ("/data/hdr/2008-01-01/X.hdr", primary.fileName());
  EXPECT_EQ("SCIENCE", primary.dpr_catg());
  EXPECT_EQ("OBJECT", primary.dpr_type());
  EXPECT_EQ("IMAGE", primary.dpr_tech());
  EXPECT_EQ("", primary.ins_mode());
  EXPECT_EQ("2008-01-01T01:02:03", primary.tpl_start());
  EXPECT_EQ(3, primary.tpl_nexp());
  EXPECT_EQ(-2, primary.tpl_expno());
  EXPECT_EQ("081.D-0123(A)", primary.obs_prog_id());
  EXPECT_EQ("v", primary.obs_mode());
  // The record has no attribute for this identifier, so the X set in frame() is lost on the way
  // back.
  EXPECT_EQ("", primary.dp_id());

  const CDCHeaderDescriptor back(*records.get()->back());
  // The suffix is now plain text within the name. Flag and number are not recovered from it: with
  // the flag down, fileName() gives the same text as before, but ext_id() is 0 and not 1.
  EXPECT_EQ("/data/hdr/2008-01-01/X.hdr[1]", back.fileName());
  EXPECT_FALSE(back.isanExtension());
  EXPECT_EQ(0, back.ext_id());
  EXPECT_EQ("", back.obs_mode());
}

TEST(CDCHeaderDescriptorClassAdTest, RecordFieldsAsTheirNamesAndTextsSay) {
  ZelClassAd ad;
  ad.InsertAttr("FILENAME", "X.hdr[1]");
  ad.InsertAttr("hierarch_zeb_dpr_catg", "SCIENCE");  // another case: not the category
  ad.InsertAttr("HIERARCH_ZEB_TPL_EXPNO", "12abc");   // a string counter: its leading digits
  ad.InsertAttr("HIERARCH_ZEB_DPR_TYPE", "a\"b");     // quotes do not survive
  ad.InsertAttr("OTHER", "ignored");
  // The constructor starts from an empty descriptor, so an attribute that is absent or spelled in
  // another case leaves an empty text or 0.
  const CDCHeaderDescriptor d(ad);
  EXPECT_EQ("X.hdr[1]", d.fileName());
  EXPECT_FALSE(d.isanExtension());
  EXPECT_EQ("", d.dpr_catg());
  EXPECT_EQ(0, d.tpl_nexp());  // absent
  EXPECT_EQ(12, d.tpl_expno());
  // The value prints as "a\"b" with its outer quotes. The first two quotes go and the last stays,
  // which leaves four characters: a, backslash, b and a quote.
  EXPECT_EQ("a\\b\"", d.dpr_type());
}

// Unlike the constructor, this conversion works on a descriptor that is already filled and
// overwrites only the fields whose attributes are present. Here the exposure count goes from 3 to
// 7, while the file name and type from frame() remain.
TEST(CDCHeaderDescriptorClassAdTest, OldConversionUpdatesWhatTheRecordHoldsAndKeepsQuotes) {
  CDCHeaderDescriptor d = frame("s");
  d.ext_id(2);
  ZelClassAd ad;
  ad.InsertAttr("HIERARCH_ZEB_DPR_CATG", "SCIENCE");
  ad.InsertAttr("HIERARCH_ZEB_TPL_NEXP", 7);
  ad.InsertAttr("HIERARCH_ZEB_TPL_EXPNO", "5");  // printed with its quote first: 0
  d.CDCHeaderDescriptorOld(ad);
  EXPECT_EQ("\"SCIENCE\"", d.dpr_catg());
  // Seven letters and the two quotes that the constructor would have taken off.
  EXPECT_EQ(9u, d.dpr_catg().size());
  EXPECT_EQ(7, d.tpl_nexp());
  EXPECT_EQ(0, d.tpl_expno());
  // What the record lacks, and what it never carries, stays.
  EXPECT_EQ("/data/hdr/2008-01-01/X.hdr", d.fileName());
  EXPECT_EQ("OBJECT", d.dpr_type());
  EXPECT_EQ("s", d.obs_mode());
  EXPECT_EQ("X", d.dp_id());
  EXPECT_EQ(2, d.ext_id());
}

}  // namespace
