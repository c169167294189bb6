// Broken templates over two nights of the stand-in server: the previous night's
// unfinished last template joins the night, the night's own leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BusinessLogicTestAccess.h"
#include "CDCBrokenTemplate.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "HeaderNight.h"
#include "ScopedEnv.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using Access = CDCBusinessLogicTestAccess;

namespace {

// MJD 55319 is 2010-05-03.
const std::string CLEAN = "INFO Templates for 55318 and 55319 are not broken";
const std::string ADDED = "INFO Last frame of Template for 55318 shall be added to Template 55319";

FrameSpec frame(const std::string& stamp, const std::string& tpl, int nexp, int expno,
                int extensions = 0) {
  return {"INSTR." + stamp, "SCIENCE", tpl, nexp, expno, P1, extensions};
}

// The previous night 2010-05-02: one complete template, or that and template T, still
// running at the night's end (exposures 1 and 2 of 5, the second with an extension).
const FrameSpec P_DONE = frame("2010-05-02T22:00:00.000", "2010-05-02T21:00:00", 1, 1);
const FrameSpec P_T1 = frame("2010-05-03T09:30:00.000", "2010-05-03T09:00:00", 5, 1);
const FrameSpec P_T2 = frame("2010-05-03T10:00:00.000", "2010-05-03T09:00:00", 5, 2, 1);
// The night 2010-05-03: a complete template, then template U of 3 exposures.
const FrameSpec D0 = frame("2010-05-03T14:00:00.000", "2010-05-03T14:00:00", 1, 1);
const FrameSpec D_U1 = frame("2010-05-03T20:00:00.000", "2010-05-03T20:00:00", 3, 1);
// Template U's first exposure with an extension, which leaves with its primary.
const FrameSpec D_U1X = frame("2010-05-03T20:00:00.000", "2010-05-03T20:00:00", 3, 1, 1);
FrameSpec lastOfU(int expno) {
  return frame("2010-05-04T02:00:00.000", "2010-05-03T20:00:00", expno < 0 ? -1 : 3, expno);
}

std::string name(const FrameSpec& f, const std::string& suffix = "") {
  return f.dpId + ".hdr" + suffix;
}

std::vector<std::string> names(const t_header_descriptor_lst& l) {
  std::vector<std::string> out;
  for (const CDCHeaderDescriptor& d : l) {
    const std::string n = d.fileName();
    out.push_back(n.substr(n.rfind('/') + 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CDCBrokenTemplateTest, OutcomesOverTwoNights) {
  const struct {
    const char* what;
    std::vector<FrameSpec> frames;
    bool result;
    std::vector<std::string> list;  // sorted by name
    std::vector<std::string> info;
  } cases[] = {
      {"neither broken",
       {P_DONE, D0, D_U1, lastOfU(3)},
       false,
       {name(D0), name(D_U1), name(lastOfU(3))},
       {CLEAN}},
      {"previous night empty",
       {D0, D_U1, lastOfU(3)},
       false,
       {name(D0), name(D_U1), name(lastOfU(3))},
       {CLEAN}},
      {"previous broken",
       {P_DONE, P_T1, P_T2, D0, D_U1, lastOfU(3)},
       true,
       {name(P_T1), name(P_T2), name(P_T2, "[1]"), name(D0), name(D_U1), name(lastOfU(3))},
       {ADDED}},
      {"night broken", {P_DONE, D0, D_U1X, lastOfU(2)}, true, {name(D0)}, {}},
      // Without TPL NEXP and TPL EXPNO cards the night ends a template.
      {"cards missing",
       {P_DONE, D0, D_U1, lastOfU(-1)},
       false,
       {name(D0), name(D_U1), name(lastOfU(-1))},
       {CLEAN}},
      {"night broken, previous empty", {D0, D_U1, lastOfU(1)}, true, {name(D0)}, {}},
      {"both broken",
       {P_DONE, P_T1, P_T2, D0, D_U1, lastOfU(2)},
       true,
       {name(P_T1), name(P_T2), name(P_T2, "[1]"), name(D0)},
       {}},
      // Exposure 4 of 3 does not break the night, but leaves with the shift.
      {"above the count",
       {P_DONE, D0, D_U1, lastOfU(4)},
       false,
       {name(D0), name(D_U1), name(lastOfU(4))},
       {CLEAN}},
      {"above the count, previous broken",
       {P_T1, P_T2, D0, D_U1, lastOfU(4)},
       true,
       {name(P_T1), name(P_T2), name(P_T2, "[1]"), name(D0)},
       {ADDED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DravelLogFile log;
    HeaderNight night(c.frames, true, true);
    auto logic = night.logic();
    ASSERT_TRUE(Access::connect(*logic));
    logic->fetchRelevantHeaderDescriptors("2010-05-03", logic->getHdrTargetDirectory("2010-05-03"));
    const bool broken = Access::isABrokenTemplate(*logic);
    log.take();
    CDCBrokenTemplate shift(logic.get(), broken);
    EXPECT_EQ(c.result, shift.updateHdrList("2010-05-03", Access::list(*logic)));
    EXPECT_EQ(c.list, names(Access::list(*logic)));
    std::vector<std::string> info;
    for (const std::string& r : log.take()) {
      if (r.compare(0, 5, "INFO ") == 0) info.push_back(r);
    }
    EXPECT_EQ(c.info, info);
    EXPECT_EQ(1, night.batches("'INSTR.2010-05-02T12'"));
  }
}

TEST(CDCBrokenTemplateTest, ShiftedNightOnDisk) {
  HeaderNight night({P_DONE, P_T1, P_T2, D0, D_U1, lastOfU(2)}, true, true);
  auto logic = night.logic();
  CaptureStdout();
  CaptureStderr();
  logic->downloadHeaders("2010-05-03", true);
  EXPECT_EQ("", GetCapturedStderr());
  GetCapturedStdout();
  const std::string dir = night.env().hdr() + "/2010-05-03";
  EXPECT_EQ((std::vector<std::string>{name(P_T1), name(P_T2), name(D0)}),
            testsupport::entryNames(dir));
  // The taken-over frame keeps its extension's header.
  EXPECT_EQ(night.headerFile(2, 2), testsupport::readFile(dir + "/" + name(P_T2)));
  const std::string list = testsupport::readFile(night.env().mon() + "/list_hdr_2010-05-03.txt");
  EXPECT_EQ(0u, list.find(name(P_T1) + " SCIENCE"));
  EXPECT_EQ(3, std::count(list.begin(), list.end(), '\n'));
}

TEST(CDCBrokenTemplateTest, SettingOffAndUnreadableDate) {
  DravelLogFile log;
  HeaderNight night({P_T1, P_T2, D0, D_U1, lastOfU(2)}, false, false);
  auto logic = night.logic();
  CaptureStdout();
  logic->downloadHeaders("2010-05-03", true);
  GetCapturedStdout();
  EXPECT_EQ(0, night.batches("'INSTR.2010-05-02T12'"));
  EXPECT_EQ((std::vector<std::string>{name(D0), name(D_U1), name(lastOfU(2))}),
            testsupport::entryNames(night.env().hdr() + "/2010-05-03"));

  // The night's list, newest first after the test, is what the shift copies.
  ASSERT_TRUE(Access::connect(*logic));
  logic->fetchRelevantHeaderDescriptors("2010-05-03", "/d");
  EXPECT_TRUE(Access::isABrokenTemplate(*logic));
  EXPECT_EQ("/d/" + name(lastOfU(2)), Access::list(*logic).front().fileName());
  const int before = night.batches("observations..dp_headers");
  log.take();
  CDCBrokenTemplate shift(logic.get(), true);
  EXPECT_FALSE(shift.updateHdrList("2010-5-3", Access::list(*logic)));
  EXPECT_EQ(std::vector<std::string>{"ERROR The date 2010-5-3 is not relevant"}, log.take());
  EXPECT_EQ(before, night.batches("observations..dp_headers"));
  EXPECT_EQ(3u, Access::list(*logic).size());
  // A null business logic leaves nothing to copy.
  CDCBrokenTemplate none(nullptr, false);
  t_header_descriptor_lst empty;
  EXPECT_FALSE(none.updateHdrList("2010-5-3", empty));
}

}  // namespace
