/*
 * Drives the configuration load and its lookups through real files. The fixture writes a
 * "libCaddis" text into a temporary directory, points GC_CONFIG_PATH there and calls ad_init,
 * after which the tests read local_ad and ad_msg directly. One test runs a table of accepted and
 * rejected entries, the other asks the lookup functions about a single loaded configuration. Since
 * local_ad is process-wide, each load has to replace the media and remote settings of the one
 * before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Files.h"
#include "TempDir.h"
#include "ad.h"

namespace {

// Valid entries for the required keywords except medium and default, which each case appends. On
// its own this text does not load.
const std::string BASE =
    "# archive directory\n"
    "database ARCSRV brel\n"
    "vol_mfs DVD UDF A\n"
    "archive ARC U\n"
    "archive LOW L\n"
    "compression G .gz\n"
    "compression U .Z\n"
    "format F .fits\n"
    "format R .txt\n";

class AdConfig : public ::testing::Test {
 protected:
  // Clearing ad_msg first keeps text from a previous load from satisfying a message check. The
  // last setenv argument lets the new directory replace one set by an earlier test.
  int load(const std::string& text) {
    testsupport::writeFile(dir_.file("libCaddis"), text);
    setenv("GC_CONFIG_PATH", dir_.path().c_str(), 1);
    msg_clear(ad_msg);
    return ad_init();
  }
  testsupport::TempDir dir_;
};

// Writes the list as "MFS/1 MD/2", in list order, so one string comparison covers order,
// priorities and duplicates. A null list gives an empty string.
std::string mediaOrder() {
  std::string order;
  for (int i = 0; local_ad.la_media_list && i < local_ad.la_media_list->e_used; ++i) {
    auto* m = static_cast<AD_MEDIUM_CONFIG*>(local_ad.la_media_list->e_pointer[i]);
    order += std::string(order.empty() ? "" : " ") + m->amc_medium_type + "/" +
             std::to_string(m->amc_priority);
  }
  return order;
}

TEST_F(AdConfig, EntriesAsATable) {
  struct Case {
    std::string extra;
    int result;
    std::string media;  // the media list in order, when the result is 0
    bool remote;
  };
  const Case cases[] = {
      // No remote entry is fine.
      {"medium 1 MD mdfiles mds\ndefault ARC\n", 0, "MD/1", false},
      {"medium 1 MD mdfiles mds\ndefault ARC\nremote GAR rfiles rmedia rservers\n", 0, "MD/1",
       true},
      // Without a default archive the configuration fails.
      {"medium 1 MD mdfiles mds\n", -3, "", false},
      // A lower priority number comes first.
      {"medium 2 MD mdfiles mds\nmedium 1 MFS cdfiles cds\ndefault ARC\n", 0, "MFS/1 MD/2", false},
      // A medium given twice keeps the later values and is listed twice.
      {"medium 5 MD old_files old_vols\nmedium 1 MFS cdfiles cds\nmedium 3 MD mdfiles mds\ndefault "
       "ARC\n",
       0, "MFS/1 MD/3 MD/3", false},
      // Rejected entries: unknown medium, a priority that is not a number, a table
      // name over 30 characters, an unknown compression type.
      {"medium 1 XX f v\ndefault ARC\n", -3, "", false},
      {"medium one MD f v\ndefault ARC\n", -3, "", false},
      {"medium 1 MD " + std::string(31, 't') + " v\ndefault ARC\n", -3, "", false},
      {"medium 1 MD f v\ndefault ARC\ncompression Q .q\n", -3, "", false},
  };
  // The cases share one process and run in order. Media left over from an earlier case would show
  // up as extra items in mediaOrder, and the case with a remote entry is followed by ones
  // expecting la_remote to be false again.
  for (const Case& c : cases) {
    int rc = load(BASE + c.extra);
    EXPECT_EQ(rc, c.result) << c.extra << ad_msg;
    if (rc != 0) {
      EXPECT_NE(std::string(ad_msg).find("Error: parsing configuration file."), std::string::npos)
          << ad_msg;
      // After a failed load only the message is checked, as local_ad may be partly filled.
      continue;
    }
    EXPECT_EQ(mediaOrder(), c.media) << c.extra;
    EXPECT_EQ(local_ad.la_remote, c.remote) << c.extra;
    EXPECT_NE(std::string(ad_msg).find(dir_.file("libCaddis")), std::string::npos) << ad_msg;
    // Picks out the duplicate case by its expected order and checks that the shared record holds
    // the later table name as well as the later priority.
    if (c.media == "MFS/1 MD/3 MD/3") {
      EXPECT_EQ(local_ad.la_config_md.amc_priority, 3);
      EXPECT_STREQ(local_ad.la_config_md.amc_file_table_name, "mdfiles");
    }
  }
}

TEST_F(AdConfig, LookupsAnswerFromTheConfiguration) {
  ASSERT_EQ(load(BASE + "medium 1 MD mdfiles mds\ndefault ARC\n"), 0) << ad_msg;
  char* server = nullptr;
  char* database = nullptr;
  char* files = nullptr;
  char* volumes = nullptr;
  ASSERT_EQ(ad_dbinfo_get(AD_MED_MD, &server, &database, &files, &volumes), 0);
  EXPECT_STREQ(server, "ARCSRV");
  EXPECT_STREQ(database, "brel");
  EXPECT_STREQ(files, "mdfiles");
  EXPECT_STREQ(volumes, "mds");
  // TP has no entry in this configuration, so the lookup must be negative. The null arguments show
  // that the names can be skipped.
  EXPECT_LT(ad_dbinfo_get(AD_MED_TP, nullptr, nullptr, nullptr, nullptr), 0);

  ASSERT_NE(ad_archive_info(nullptr), nullptr);
  // A null name resolves through the default entry to ARC, while "NONE" matches no archive entry
  // and yields null.
  EXPECT_STREQ(ad_archive_info(nullptr)->ada_name, "ARC");
  EXPECT_EQ(ad_archive_info("LOW")->ada_case, AD_CASE_LOWER);
  EXPECT_EQ(ad_archive_info("NONE"), nullptr);

  struct Name {
    const char* base;
    const char* id;
    char compression;
    char format;
  };
  // The first name loses ".gz" for G and ".fits" for F, and the dot before the date stays in the
  // id. An extension that is absent gives a blank code, so README comes back whole with two
  // blanks.
  const Name names[] = {
      {"FRAME.2009-03-02.fits.gz", "FRAME.2009-03-02", 'G', 'F'},
      {"FRAME.fits.Z", "FRAME", 'U', 'F'},
      {"FRAME.fits", "FRAME", ' ', 'F'},
      {"notes.txt", "notes", ' ', 'R'},
      {"README", "README", ' ', ' '},
  };
  for (const Name& n : names) {
    char id[sizeof(AD_FILE_ID)];
    // Zero is neither a code nor a blank, so an output the call left unwritten would fail the
    // comparison.
    char compression = 0;
    char format = 0;
    ASSERT_EQ(ad_file_info(n.base, id, &compression, &format), 0) << n.base;
    EXPECT_STREQ(id, n.id);
    EXPECT_EQ(compression, n.compression) << n.base;
    EXPECT_EQ(format, n.format) << n.base;
  }
  ad_close();
}

}  // namespace
