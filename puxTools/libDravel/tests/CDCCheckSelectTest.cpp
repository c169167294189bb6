// Frames of a night's header list file selected by download mode.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CDCCheck.h"
#include "CDCHeaderDescriptor.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Three branches joined by OR: a frame outside SCIENCE and ACQUISITION passes whatever its mode,
// while those two categories pass only with a mode other than "v". So ss.hdr (SCIENCE, "s") passes
// through the second branch and sv.hdr (SCIENCE, "v") fails all three. The text is also compared
// with the log record, so a change of spacing or brackets alone breaks the test.
const char* const SERVICE =
    "(DPR.CATG != \"SCIENCE\" AND DPR.CATG != \"ACQUISITION\") OR (DPR.CATG == \"SCIENCE\" AND "
    "OBS.MODE != \"v\") OR (DPR.CATG == \"ACQUISITION\" AND OBS.MODE != \"v\")";
const char* const CALIB = "DPR.CATG == \"CALIB\"";

// The fields that no query here tests get fixed values. The name goes in with a directory, yet the
// tests expect bare names such as "ss.hdr" back, so the directory must be gone by the time a frame
// has been written and read again.
CDCHeaderDescriptor frame(const char* name, const char* catg, const char* type, int nexp,
                          const char* mode) {
  CDCHeaderDescriptor d;
  d.fileName(std::string("/data/hdr/") + name);
  d.set(catg, type, "IMAGE", "IMG", "2008-01-01T01:02:03", nexp, 1, "081.D-0123(A)", false);
  d.obs_mode(mode);
  return d;
}

class CDCCheckSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The extension shares its file name with the primary frame and comes back as "ca.hdr[1]".
    // Although it is given CALIB here, the CALIB selection is expected to leave it out, while the
    // service selection keeps it through the branch for other categories.
    CDCHeaderDescriptor extension = frame("ca.hdr", "CALIB", "FLAT", 1, "");
    extension.ext_id(1);
    extension.isanExtension(true);
    const CDCHeaderDescriptor frames[] = {frame("sv.hdr", "SCIENCE", "OBJECT", 3, "v"),
                                          frame("ss.hdr", "SCIENCE", "OBJECT", 5, "s"),
                                          frame("sn.hdr", "SCIENCE", "SKY", 1, ""),
                                          frame("av.hdr", "ACQUISITION", "OBJECT", 1, "v"),
                                          frame("as.hdr", "ACQUISITION", "OBJECT", 1, "s"),
                                          frame("ca.hdr", "CALIB", "FLAT", 4, ""),
                                          extension,
                                          frame("te.hdr", "TECHNICAL", "OBJECT", 9, "")};
    // As the header download writes it: each line from the descriptor, then a newline.
    std::ostringstream lines;
    for (const CDCHeaderDescriptor& d : frames) lines << d << "\n";
    testsupport::writeFile(path_, lines.str());
  }

  DravelLogFile log_;
  testsupport::TempDir dir_{"dravelselect"};
  // Initialised from dir_, so it has to stay declared after it: members are built in order of
  // declaration.
  const std::string path_ = dir_.file("list_hdr_2008-01-01.txt");
};

std::vector<std::string> names(const t_header_descriptor_lst& list) {
  std::vector<std::string> result;
  for (const CDCHeaderDescriptor& d : list) result.push_back(d.fileName());
  return result;
}

TEST_F(CDCCheckSelectTest, ModesSelectTheirFramesInFileOrder) {
  const std::vector<std::string> all{"sv.hdr", "ss.hdr", "sn.hdr",    "av.hdr",
                                     "as.hdr", "ca.hdr", "ca.hdr[1]", "te.hdr"};
  // AND has to bind tighter than OR here. sn.hdr is a SKY frame with one exposure and is selected
  // by the right side alone; grouped the other way, it would be lost. sv.hdr, with exactly 3
  // exposures, tests the edge of >=, and av.hdr and as.hdr fall out with 1.
  const std::string userQuery = "DPR.TYPE == \"OBJECT\" AND TPL.NEXP >= 3 OR DPR.TYPE == \"SKY\"";
  const struct {
    t_dc_mode mode;
    std::string query;
    // False means that a null pointer is expected, not an empty list.
    bool selects;
    std::vector<std::string> names;
    std::string expression;  // of the log lines; empty: nothing is logged
  } cases[] = {
      {APP_DC_MODE_ALL, "DPR.CATG == \"CALIB\"", true, all, ""},
      {APP_DC_MODE_SERVICE,
       "",
       true,
       {"ss.hdr", "sn.hdr", "as.hdr", "ca.hdr", "ca.hdr[1]", "te.hdr"},
       SERVICE},
      {APP_DC_MODE_CALIB, "ignored", true, {"ca.hdr"}, CALIB},
      {APP_DC_MODE_SELECT, userQuery, true, {"sv.hdr", "ss.hdr", "sn.hdr", "te.hdr"}, userQuery},
      {APP_DC_MODE_SELECT, "OBS.MODE == \"s\"", true, {"ss.hdr", "as.hdr"}, "OBS.MODE == \"s\""},
      {APP_DC_MODE_SELECT, "", false, {}, ""},
      {APP_DC_MODE_LIST, "DPR.CATG == \"CALIB\"", false, {}, ""},
      {APP_DC_NO_MODE, "DPR.CATG == \"CALIB\"", false, {}, ""},
  };
  CDCCheck check;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.query);
    // The caller owns the returned list, so it goes straight into a unique_ptr.
    const std::unique_ptr<t_header_descriptor_lst> selected(
        check.selectFileDescriptors(c.mode, path_, c.query));
    ASSERT_EQ(c.selects, selected != nullptr);
    if (selected) {
      EXPECT_EQ(c.names, names(*selected));
    }
    std::vector<std::string> expected;
    // The record carries the expression that was really applied: in service and calib mode that is
    // the built-in one, not the query passed in, as "ignored" shows.
    if (!c.expression.empty()) expected.push_back("DEBUG Query " + c.expression + " on " + path_);
    EXPECT_EQ(expected, log_.take());
  }
}

TEST_F(CDCCheckSelectTest, NothingSelectedIsNoListAndAnError) {
  const char* const queries[] = {
      "DPR.CATG == \"Science\"",  // case matters
      "DPR.CATG == \"SCIENCE\" AND OBS.MODE == \"x\"",
      "DPR.CATG == \"SCIENCE",  // does not parse
      "DPR.CATG == \"SCIENCE\" and OBS.MODE == \"v\"",
  };
  CDCCheck check;
  for (const char* query : queries) {
    // A query that matches nothing and one that does not parse give the same result: null, a DEBUG
    // record with the query, then an ERROR record.
    EXPECT_EQ(nullptr, check.selectFileDescriptors(APP_DC_MODE_SELECT, path_, query)) << query;
    EXPECT_EQ(
        (std::vector<std::string>{"DEBUG Query " + std::string(query) + " on " + path_,
                                  "ERROR No files retrieved from the query " + std::string(query)}),
        log_.take());
  }
}

TEST_F(CDCCheckSelectTest, SelectedFramesAreRebuiltFromTheirRecords) {
  CDCCheck check;
  // Picks ss.hdr (5 exposures) and ca.hdr (4). The extension of ca.hdr must not match, or the size
  // would be 3.
  const std::unique_ptr<t_header_descriptor_lst> selected(
      check.selectFileDescriptors(APP_DC_MODE_SELECT, path_, "TPL.NEXP == 5 OR TPL.NEXP == 4"));
  ASSERT_NE(nullptr, selected);
  ASSERT_EQ(2u, selected->size());
  const CDCHeaderDescriptor& ss = selected->front();
  EXPECT_EQ("ss.hdr", ss.fileName());
  EXPECT_EQ("SCIENCE", ss.dpr_catg());
  EXPECT_EQ("OBJECT", ss.dpr_type());
  EXPECT_EQ("IMAGE", ss.dpr_tech());
  EXPECT_EQ("IMG", ss.ins_mode());
  EXPECT_EQ("2008-01-01T01:02:03", ss.tpl_start());
  EXPECT_EQ(5, ss.tpl_nexp());
  EXPECT_EQ(1, ss.tpl_expno());
  EXPECT_EQ("081.D-0123(A)", ss.obs_prog_id());
  EXPECT_EQ("s", ss.obs_mode());
  // ca.hdr was written with an empty mode as its last value, and it has to come back empty.
  EXPECT_EQ("", selected->back().obs_mode());
}

TEST(CDCCheckSelectFileTest, AnUnreadableListIsAnEmptySelectionInAllMode) {
  testsupport::TempDir dir("dravelselect");
  DravelLogFile log;
  CDCCheck check;
  const std::unique_ptr<t_header_descriptor_lst> all(
      check.selectFileDescriptors(APP_DC_MODE_ALL, dir.file("missing.txt"), ""));
  // In this mode a missing file gives an empty list and no log record, so a caller cannot tell it
  // from an empty file by the result.
  ASSERT_NE(nullptr, all);
  EXPECT_TRUE(all->empty());
  EXPECT_TRUE(log.take().empty());
  // Other modes find nothing in it.
  EXPECT_EQ(nullptr, check.selectFileDescriptors(APP_DC_MODE_CALIB, dir.file("missing.txt"), ""));
}

}  // namespace
