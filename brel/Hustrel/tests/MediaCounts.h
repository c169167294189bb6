// The media library's counts asked on a connection of the test's own: a second view
// of the state a tool left. The library reads libWemble from GC_CONFIG_PATH.
#pragma once

#include <gtest/gtest.h>

#include <sybdb.h>

#include "DbServer.h"
#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"

class MediaCounts {
 public:
  explicit MediaCounts(const testsupport::DbServer& server) {
    EXPECT_EQ(amInit(), 0) << amMsg;
    EXPECT_EQ(db_init("mediaCounts"), 0) << db_msg;
    EXPECT_EQ(db_open(server.serverName().c_str(), server.user().c_str(), server.password().c_str(),
                      "brel", nullptr, &db_),
              0)
        << db_msg;
  }
  ~MediaCounts() {
    amClose();
    if (db_) db_close(db_);
    db_exit();
  }
  MediaCounts(const MediaCounts&) = delete;
  MediaCounts& operator=(const MediaCounts&) = delete;

  bool prepared(int id, const char* unit) {
    bool answer = false;
    EXPECT_EQ(amPrepared(db_, id, unit, &answer), 0) << amMsg;
    return answer;
  }
  bool cleanedUp(int id, const char* unit) {
    bool answer = false;
    EXPECT_EQ(amCleanedUp(db_, id, unit, &answer), 0) << amMsg;
    return answer;
  }
  bool notifiable(int id, const char* requestType) {
    bool answer = false;
    EXPECT_EQ(amNotifiable(db_, id, requestType, &answer), 0) << amMsg;
    return answer;
  }

 private:
  DBPROCESS* db_ = nullptr;
};
