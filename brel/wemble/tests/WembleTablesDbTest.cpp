/*
 * Exercises the record calls of the library on a test database: requests, units, files, actions,
 * stage bookings, types, options, status texts and devices. SetUp initializes the library before
 * each test, and unit() and file() build records for request 42. Results are checked both through
 * the library's own reads and by SQL on the tables. Several tests change rows in the middle of a
 * selection, which depends on the selection having been read whole.
 */
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "WembleTestBase.h"
#include "am.h"

namespace {

class WembleTables : public WembleDb {
 protected:
  // The base class goes first, since the checks below use its dir_. A fatal failure here keeps the
  // test body from running.
  void SetUp() override {
    WembleDb::SetUp();
    ASSERT_EQ(amInit(), 0) << amMsg;
    EXPECT_NE(std::string(amMsg).find("Configuration file '" + dir_.file("libWemble") +
                                      "' has been opened."),
              std::string::npos)
        << amMsg;
  }

  // Fields not set here are zero, so a unit starts with no copies written and no sizes.
  AM_UNIT unit(const char* name, char status) {
    AM_UNIT u = {};
    u.amuMediaRequestId = 42;
    snprintf(u.amuMediaUnitName, sizeof u.amuMediaUnitName, "%s", name);
    u.amuStatus = status;
    return u;
  }

  // The file id gets the prefix "id-" so that it differs from the file name and a mix-up of the
  // two columns would show. An empty unitName puts the file in no unit.
  AM_FILE file(const char* name, const char* unitName, char status, int size) {
    AM_FILE f = {};
    f.amfMediaRequestId = 42;
    snprintf(f.amfFileId, sizeof f.amfFileId, "id-%s", name);
    snprintf(f.amfFilename, sizeof f.amfFilename, "%s", name);
    snprintf(f.amfMediaUnitName, sizeof f.amfMediaUnitName, "%s", unitName);
    f.amfStatus = status;
    f.amfFileSize = size;
    f.amfCompressionFlag = ' ';
    return f;
  }
};

TEST_F(WembleTables, ConfiguredNames) {
  char *server, *database, *units, *arch, *user, *media, *script, *config;
  // The null arguments show that unwanted names can be skipped. The pointers received belong to
  // the library and must not be freed.
  ASSERT_EQ(amDbInfoGet(&server, &database, nullptr, &units, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(server), server_->serverName());
  EXPECT_STREQ(database, "brel");
  EXPECT_STREQ(units, "media_units");
  ASSERT_EQ(amDataStageGet(&arch, &user, &media), 0);
  EXPECT_STREQ(arch, "/stage/arch");
  EXPECT_STREQ(user, "/stage/user");
  EXPECT_STREQ(media, "/stage/media");
  char ingest[4096];
  ASSERT_EQ(amIngestGet(ingest), 0);
  EXPECT_STREQ(ingest, "/bin/uncompsize");
  ASSERT_EQ(amScript("DVD", AM_ST_PREP, &script, &config), 0);
  EXPECT_STREQ(script, "/bin/prep");
  EXPECT_STREQ(config, "dvdConf");
  // No script is expected for this media type, so the call must not report success.
  EXPECT_NE(amScript("CD", AM_ST_PREP, &script, &config), 0);
}

TEST_F(WembleTables, RequestsReadAndWrittenWithLocalTimes) {
  // The doubled quote is SQL's way to write the name pkg's. The host column has no field in
  // AM_MEDIA; it is there to show later that an update leaves it alone.
  run("insert into brel..media (media_request_id, media_request_name, source_id, date_requested, "
      "media_request_type, media_type, num_copies, unit_name_format, status, host) values (42, "
      "'pkg''s', '', "
      "'2009-03-02 00:00:05', 'USER', 'DVD', 2, 'pkg%.3d', 'I', 'node1')");
  AM_MEDIA m = {};
  ASSERT_EQ(amGet(AM_MG_MEDIA_REQUEST_ID, &m, db_, 42), 0) << amMsg;
  EXPECT_STREQ(m.ammMediaRequestName, "pkg's");
  EXPECT_STREQ(m.ammMediaRequestType, "USER");
  EXPECT_STREQ(m.ammUnitNameFormat, "pkg%.3d");
  EXPECT_EQ(m.ammNumCopies, 2);
  EXPECT_EQ(m.ammStatus, 'I');
  // tm_year counts from 1900 and tm_mon from 0, so 109 and 2 mean March 2009. With tm_isdst at -1
  // mktime works out daylight saving itself.
  struct tm local = {};
  local.tm_year = 109;
  local.tm_mon = 2;
  local.tm_mday = 2;
  local.tm_sec = 5;
  local.tm_isdst = -1;
  EXPECT_EQ(m.ammDateRequested, mktime(&local));
  // The insert gave no completion date, and a null date reads as 0.
  EXPECT_EQ(m.ammDateCompleted, 0);

  m.ammStatus = 'D';
  // One hour after 00:00:05 must be stored as 01:00:05 local time.
  m.ammDateCompleted = m.ammDateRequested + 3600;
  ASSERT_EQ(amPut(&m, db_), 0) << amMsg;
  EXPECT_EQ(row("select status, host, convert(varchar(30), date_completed, 23) from brel..media"),
            "D\tnode1\t2009-03-02T01:00:05");
  // Still one row: amPut updated the request instead of adding a second one.
  EXPECT_EQ(count("select count(*) from brel..media"), 1);
  EXPECT_EQ(amGet(AM_MG_MEDIA_REQUEST_ID, &m, db_, 43), AM_MEDIA_NONE);
  // The selector exists in the enum, but amGet does not accept it.
  EXPECT_EQ(amGet(AM_MG_ALL, &m, db_), -13);
}

TEST_F(WembleTables, UnitsByRequestNameAndStatus) {
  // PKG9 and PKG10 sort differently by name and by number, and o'd needs its quote escaped in the
  // SQL.
  for (AM_UNIT u : {unit("PKG9", 'Q'), unit("PKG10", 'Q'), unit("PKG2", 'P'), unit("o'd", 'Q')}) {
    ASSERT_EQ(amUnitPut(&u, db_), 0) << amMsg;
  }
  // Same request and name as an existing unit, so this put must update that row and the count
  // stays at 4.
  AM_UNIT changed = unit("PKG2", 'W');
  changed.amuCopiesWritten = 1;
  ASSERT_EQ(amUnitPut(&changed, db_), 0);
  EXPECT_EQ(count("select count(*) from brel..media_units"), 4);

  AM_UNIT u = {};
  ASSERT_EQ(amUnitGet(AM_UG_MEDIA_REQUEST_ID_NAME, &u, db_, 42, "PKG2"), 0);
  EXPECT_EQ(u.amuStatus, 'W');
  EXPECT_EQ(u.amuCopiesWritten, 1);
  // A selection of one row is used up after the first call.
  EXPECT_EQ(amUnitGet(AM_UG_NEXT, &u, db_), AM_UNIT_NONE);
  ASSERT_EQ(amUnitGet(AM_UG_MEDIA_REQUEST_ID_NAME, &u, db_, 42, "o'd"), 0);
  EXPECT_EQ(amUnitGet(AM_UG_MEDIA_REQUEST_ID_NAME, &u, db_, 42, "PKG3"), AM_UNIT_NONE);

  // The greatest number, not the greatest name: PKG10 after PKG9.
  ASSERT_EQ(amUnitGet(AM_UG_MEDIA_REQUEST_ID_LAST, &u, db_, 42, "PKG%d"), 0);
  EXPECT_STREQ(u.amuMediaUnitName, "PKG10");
  EXPECT_EQ(amUnitGet(AM_UG_MEDIA_REQUEST_ID_LAST, &u, db_, 7, "PKG%d"), AM_UNIT_NONE);
  // The format needs an integer conversion to read the number back from a name; "%s" has none.
  EXPECT_EQ(amUnitGet(AM_UG_MEDIA_REQUEST_ID_LAST, &u, db_, 42, "PKG%s"), -9);

  std::vector<std::string> queued;
  // Starts a selection with an empty name to get every queued unit, then steps with AM_UG_NEXT
  // until a call returns something other than 0.
  for (int rc = amUnitGet(AM_UG_STATUS_AFTER_NAME, &u, db_, 42, 'Q', "", ""); rc == 0;
       rc = amUnitGet(AM_UG_NEXT, &u, db_)) {
    queued.push_back(u.amuMediaUnitName);
    // Rows change between the calls on the same connection.
    AM_UNIT gone = unit(u.amuMediaUnitName, 'Q');
    // Deleting the row just served must not disturb the rows still to come.
    ASSERT_EQ(amUnitDelete(&gone, db_), 0) << amMsg;
  }
  // Served in name order, not number order: '1' sorts before '9', and capitals before small
  // letters. PKG2 is missing because its status is 'W'.
  EXPECT_EQ(queued, (std::vector<std::string>{"PKG10", "PKG9", "o'd"}));
  EXPECT_EQ(count("select count(*) from brel..media_units"), 1);
  EXPECT_EQ(amUnitGet(99, &u, db_), -22);
}

TEST_F(WembleTables, FilesIterateWhileRowsAreDeleted) {
  AM_FILE f = {};
  // Has to stay ahead of the first selection, since -6 is the answer to a next without one.
  EXPECT_EQ(amFileGet(AM_FG_NEXT, &f, db_), -6);
  // The five files mix files with and without a unit, three statuses, names with a slash and a
  // name with a quote.
  for (AM_FILE x :
       {file("a/1", "", 'R', 10), file("a/2", "", 'R', 20), file("b/3", "U001", 'R', 30),
        file("it's", "", ' ', 40), file("d", "U001", 'D', 50)}) {
    ASSERT_EQ(amFilePut(&x, db_), 0) << amMsg;
  }
  ASSERT_EQ(amFileGet(AM_FG_MEDIA_ID_FNAME, &f, db_, 42, "it's"), 0);
  EXPECT_STREQ(f.amfFileId, "id-it's");
  EXPECT_EQ(f.amfStatus, ' ');
  // A file in no unit has a null unit name in the table and an empty text in the record.
  EXPECT_STREQ(f.amfMediaUnitName, "");
  EXPECT_NE(f.amfDateNotified, 0);  // the server's time for a new row
  // The change to 'R' also brings this file into the queueable list checked below.
  f.amfStatus = 'R';
  ASSERT_EQ(amFilePut(&f, db_), 0);
  EXPECT_EQ(
      count("select count(*) from brel..media_files where filename = 'it''s' and status = 'R'"), 1);

  // Collects the file names of one selection, passing the extra arguments on to amFileGet. An
  // error ends the loop just as the end of the rows does, so it would show up as a list that is
  // too short.
  auto names = [&](int mode, auto... args) {
    std::vector<std::string> out;
    AM_FILE g = {};
    for (int rc = amFileGet(mode, &g, db_, args...); rc == 0; rc = amFileGet(AM_FG_NEXT, &g, db_)) {
      out.push_back(g.amfFilename);
    }
    return out;
  };
  EXPECT_EQ(names(AM_FG_QUEUEABLE, 42), (std::vector<std::string>{"a/1", "a/2", "it's"}));
  EXPECT_EQ(names(AM_FG_MEDIA_UNIT_ID, 42, ""), (std::vector<std::string>{"a/1", "a/2", "it's"}));
  EXPECT_EQ(names(AM_FG_MEDIA_UNIT_ID, 42, "U001"), (std::vector<std::string>{"b/3", "d"}));
  // File d is left out because it is done; being in a unit does not matter for this selector, as
  // b/3 shows.
  EXPECT_EQ(names(AM_FG_UNWRITTEN, 42), (std::vector<std::string>{"a/1", "a/2", "b/3", "it's"}));
  AM_UNIT u = unit("U001", 'Q');
  EXPECT_EQ(names(AM_FG_MEDIA_UNIT, &u), (std::vector<std::string>{"b/3", "d"}));

  std::vector<std::string> seen;
  // Each file is deleted as soon as it is served, yet all five must still come.
  for (int rc = amFileGet(AM_FG_MEDIA_REQUEST_ID, &f, db_, 42); rc == 0;
       rc = amFileGet(AM_FG_NEXT, &f, db_)) {
    seen.push_back(f.amfFilename);
    ASSERT_EQ(amFileDelete(&f, db_), 0) << amMsg;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a/1", "a/2", "b/3", "d", "it's"}));
  EXPECT_EQ(count("select count(*) from brel..media_files"), 0);
  EXPECT_EQ(amFileGet(42, &f, db_), -7);
}

TEST_F(WembleTables, FileUpdatesTakeFilesOutOfAUnitAndCompleteARequest) {
  for (AM_FILE x :
       {file("a", "U001", 'R', 1), file("b", "U001", 'R', 2), file("c", "U002", 'R', 3)}) {
    ASSERT_EQ(amFilePut(&x, db_), 0);
  }
  // Takes a and b out of U001 and keeps their status; c stays in U002, so the count below is 2 and
  // not 3.
  ASSERT_EQ(amFileUpdate(AM_FU_MEDIA_Q_ROLLBACK, db_, 42, "U001"), 0) << amMsg;
  EXPECT_EQ(
      count("select count(*) from brel..media_files where media_unit_name = null and status = 'R'"),
      2);
  // Works on the whole request, so no unit is named, and c becomes done although it is still in a
  // unit.
  ASSERT_EQ(amFileUpdate(AM_FU_COMPLETE_USER, db_, 42, nullptr), 0);
  EXPECT_EQ(count("select count(*) from brel..media_files where status = 'D'"), 3);
  // A selector from the enum that amFileUpdate does not accept.
  EXPECT_EQ(amFileUpdate(AM_FU_WRITTEN, db_, 42, nullptr), -8);
}

TEST_F(WembleTables, ActionDeleteRemovesOnlyThisProcesssRow) {
  // The packer's own row on the same request, with the same code.
  run("insert into brel..media_actions (media_request_id, action, time, process_id) values (42, "
      "'I', getdate(), 1)");
  ASSERT_EQ(amActionAdd(db_, 42, nullptr, "I"), 0) << amMsg;
  ASSERT_EQ(amActionAdd(db_, 42, "U001", "P"), 0) << amMsg;
  // Both new rows carry this process's id; the row inserted above has process id 1 and is not
  // counted.
  EXPECT_EQ(count("select count(*) from brel..media_actions where process_id = " +
                  std::to_string(getpid())),
            2);
  ASSERT_EQ(amActionDelete(db_, 42, nullptr, "I"), 0) << amMsg;
  // Ordering by action puts 'I' ahead of 'P', so the row compared is the other process's, which
  // must have survived. isnull makes its missing unit name visible as a dash.
  EXPECT_EQ(row("select action, process_id, isnull(media_unit_name, '-') from brel..media_actions "
                "order by action"),
            "I\t1\t-");
  EXPECT_EQ(count("select count(*) from brel..media_actions"), 2);
  ASSERT_EQ(amActionDelete(db_, 42, "U001", "P"), 0);
  EXPECT_EQ(count("select count(*) from brel..media_actions"), 1);
}

TEST_F(WembleTables, AStageDirectoryIsBookedByOneUnit) {
  // The initializers follow the field order of AM_MSTAGE: directory, request id, unit name. Both
  // records want the same directory, so they compete for it.
  AM_MSTAGE mine = {"mds1", 42, "U001"};
  AM_MSTAGE other = {"mds1", 42, "U002"};
  AM_MSTAGE found = {};
  EXPECT_EQ(amMSGet(AM_SG_REQUEST_ID_NAME, &found, db_, 42, "U001"), AM_STAGE_NONE);
  ASSERT_EQ(amMSBook(&mine, db_), 0) << amMsg;
  EXPECT_EQ(amMSBook(&mine, db_), 0);  // booked already by this unit
  EXPECT_EQ(amMSBook(&other, db_), AM_STAGE_BOOKED);
  ASSERT_EQ(amMSGet(AM_SG_REQUEST_ID_NAME, &found, db_, 42, "U001"), 0);
  EXPECT_STREQ(found.amsDirectory, "mds1");
  ASSERT_EQ(amMSClear(&mine, db_), 0);
  // Once the first unit has given the directory up, the booking refused before succeeds.
  EXPECT_EQ(amMSBook(&other, db_), 0);
  EXPECT_EQ(count("select count(*) from brel..media_stages where media_unit_name = 'U002'"), 1);
}

TEST_F(WembleTables, TypesOptionsStatusTextsAndDevices) {
  // The values go in by column position. The overheads 1 and 2 differ so that swapping the file
  // and directory columns would be noticed.
  run("insert into brel..mediaTypes values ('DVD', 2048, 1, 2, 4500000, 4000000, 90.5, 'a DVD')");
  AM_MED_TYPE t = {};
  ASSERT_EQ(amMediaTypeGet(AM_TG_TYPE, &t, db_, "DVD"), 0) << amMsg;
  EXPECT_EQ(t.amtBlockSize, 2048);
  EXPECT_EQ(t.amtFileOverh, 1);
  EXPECT_EQ(t.amtDirOverh, 2);
  EXPECT_EQ(t.amtMaxSize, 4500000);
  EXPECT_EQ(t.amtSplitSize, 4000000);
  EXPECT_FLOAT_EQ(t.amtThreshold, 90.5f);
  EXPECT_EQ(amMediaTypeGet(AM_TG_TYPE, &t, db_, "TAPE"), AM_TYPE_NONE);

  AM_MEDIA_OPTIONS o = {};
  o.amoMediaRequestId = 42;
  strcpy(o.amoProcessName, "Varnock");
  // With no row for this request and process, the answer is a code of its own and not an error.
  EXPECT_EQ(amMediaOptionsGet(db_, &o), AM_OPTIONS_NONE);
  run("insert into brel..media_options values (42, 'Varnock', '-pack y -force')");
  ASSERT_EQ(amMediaOptionsGet(db_, &o), 0);
  EXPECT_STREQ(o.amoOptions, "-pack y -force");

  char text[256];
  ASSERT_EQ(amStatusStr(db_, text, "media_units", 'Q'), 0) << amMsg;
  EXPECT_STREQ(text, "queued");
  // A blank is a real status with its own text, so it must not be treated as a missing value.
  ASSERT_EQ(amStatusStr(db_, text, "media_files", ' '), 0) << amMsg;
  EXPECT_STREQ(text, "not present in the stage");
  // A status without a text is a failure, unlike the lookups above that answer with a positive
  // code.
  EXPECT_EQ(amStatusStr(db_, text, "media_units", 'Z'), -19);

  AM_DEVICE d = {};
  EXPECT_EQ(amDeviceGet(AM_DG_TYPE, &d, db_, "DVD"), AM_DEVICE_NONE);
  // The columns not named here stay unset, so the read has to cope with a device row that is
  // mostly empty.
  run("insert into brel..devices (device_name, media_type, online, in_use) values ('dvd0', 'DVD', "
      "1, 0)");
  ASSERT_EQ(amDeviceGet(AM_DG_TYPE, &d, db_, "DVD"), 0) << amMsg;
  EXPECT_STREQ(d.amdDeviceName, "dvd0");
  EXPECT_TRUE(d.amdOnline);
  EXPECT_FALSE(d.amdInUse);
}

}  // namespace
