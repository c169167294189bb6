/*
 * Checks small data holders of the header query tool: the option records give back what they were
 * given, and a CFitsHeader that shares the cards of a parsed header can be deleted without freeing
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CFitsHeader.h"
#include "CParseOptionsMonitor.h"
#include "CParseOptionsParam.h"
#include "hedfits.h"

namespace {

TEST(HeaderQueryRecordsTest, OptionRecordsKeepWhatTheyWereGiven) {
  CParseOptionsParam empty("", "", "", "", "", APPLI_NO_FORMAT, false);
  EXPECT_EQ("", empty.fitsFileDirStr());
  EXPECT_EQ("", empty.whereClauseStr());
  EXPECT_EQ(APPLI_NO_FORMAT, empty.selectedOutFormat());

  CParseOptionsParam param("dir", "conf", "select", "where", "out", APP_HTML_FORMAT, true);
  param.whereClauseStr("DPR.CATG == \"CALIB\"");
  EXPECT_EQ("dir", param.fitsFileDirStr());
  EXPECT_EQ("conf", param.conFilePathStr());
  EXPECT_EQ("select", param.selectClauseStr());
  EXPECT_EQ("DPR.CATG == \"CALIB\"", param.whereClauseStr());
  EXPECT_EQ("out", param.outFilePathStr());
  EXPECT_EQ(APP_HTML_FORMAT, param.selectedOutFormat());
  EXPECT_TRUE(param.isNoHeadersSetUp());

  // The values 1 to 7 all differ, so two counters swapped in the constructor or the copy would
  // show.
  const CParseOptionsMonitor monitor(1, 2, 3, 4, 5, 6, 7);
  const CParseOptionsMonitor copy(monitor);
  const int values[] = {
      copy._nbBlockConfFileRead,     copy._nbFITSInputFiles, copy._nbExtractedFromWhereKW,
      copy._nbExtractedFromSelectKW, copy._nbManagedKW,      copy._nbClassAdRetrieved,
      copy._nbClassAdResult};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(i + 1, values[i]);
}

TEST(HeaderQueryRecordsTest, DeletingTheShellLeavesTheCards) {
  std::string text = "OBJECT  = 'M31     '";
  // One card padded to 80 characters and an END card of 80 give 160 in all.
  text.append(80 - text.size(), ' ').append("END").append(77, ' ');
  hedfits_header* parsed = hedfits_header_read_hdr_string(text.c_str(), text.size());
  ASSERT_NE(nullptr, parsed);

  // The assignment copies the struct, so shell and parsed refer to the same cards; parsed stays
  // their owner and is destroyed last, once.
  hedfits_header* shell = new CFitsHeader();
  *shell = *parsed;
  delete static_cast<CFitsHeader*>(shell);

  EXPECT_STREQ("'M31     '", hedfits_header_getstr(parsed, "OBJECT"));
  hedfits_header_destroy(parsed);
}

}  // namespace
