// The queue row value: status codes, keys and the one-line dump.
#include <gtest/gtest.h>

#include "ReplicationRequest.h"

namespace {

// Checks the queue row as a value in memory, without a database: its starting state, the way table
// numbers become statuses, the key built from disk, file and version, and the text dump.
TEST(ReplicationRequestValue, StartsScheduledWithNothingElseSet) {
  ReplicationRequest r("F");
  EXPECT_EQ("F", r.fileId());
  EXPECT_EQ(0, r.fileVersion());
  EXPECT_EQ("", r.diskId());
  EXPECT_EQ(0, r.priority());
  EXPECT_EQ(ReplicationRequest::Scheduled, r.statusId());
  EXPECT_EQ(0, r.submissionTime().tv_sec);
  EXPECT_EQ(0.0, r.lastUpdateTimeAsDouble());
}

TEST(ReplicationRequestValue, NumbersFromTheTableMapToStatuses) {
  const struct {
    int value;
    ReplicationRequest::RequestStatus status;
    const char* name;
  } cases[] = {{0, ReplicationRequest::Scheduled, "Scheduled"},
               {1, ReplicationRequest::Pending, "Pending"},
               {2, ReplicationRequest::Requested, "Requested"},
               {3, ReplicationRequest::Ready, "Ready"},
               {4, ReplicationRequest::Replicating, "Replicating"},
               {5, ReplicationRequest::Replicated, "Replicated"},
               {6, ReplicationRequest::Reported, "Reported"},
               {-1, ReplicationRequest::Error, "Error"},
               {7, ReplicationRequest::Error, "Error"},
               {-5, ReplicationRequest::Error, "Error"}};
  for (const auto& c : cases) {
    ReplicationRequest r("F");
    // The setter that takes a number turns one it does not know into Error, as with 7 and -5, so a
    // stray table value still ends up as a named status.
    r.statusId(c.value);
    EXPECT_EQ(c.status, r.statusId()) << c.value;
    EXPECT_EQ(c.name, ReplicationRequest::statusAsString(r.statusId())) << c.value;
  }
  // The cast goes around that setter, which is how a value without a name reaches the function at
  // all.
  EXPECT_EQ("UNKNOWN",
            ReplicationRequest::statusAsString(static_cast<ReplicationRequest::RequestStatus>(42)));
}

TEST(ReplicationRequestValue, KeyHasTheDiskWhenSetAndTheVersionAboveZero) {
  // The order is disk, file, version, joined by the given separator. A version of 0 or below is
  // left out, so D with -4 gives D/F.
  const struct {
    const char* disk;
    int version;
    const char* sep;
    const char* key;
  } cases[] = {{"D", 3, "/", "D/F/3"}, {"", 0, "/", "F"},  {"D", 0, "_", "D_F"},
               {"", 2, "_", "F_2"},    {"", -1, "/", "F"}, {"D", -4, "/", "D/F"}};
  for (const auto& c : cases) {
    ReplicationRequest r("F");
    r.diskId(c.disk);
    r.fileVersion(c.version);
    EXPECT_EQ(c.key, r.genKey(c.sep)) << c.disk << " " << c.version;
  }
}

TEST(ReplicationRequestValue, ToStringListsEveryColumnInOrder) {
  ReplicationRequest r("F1");
  r.fileVersion(2);
  r.diskId("D");
  r.submitterId("S");
  // 500000 microseconds print as .5, and whole seconds print without a fraction. In the dump the
  // status is its number, not its name, and the two times stand without quotes or semicolon.
  r.submissionTime(timeval{1000, 500000});
  r.priority(7);
  r.statusId(ReplicationRequest::Error);
  r.lastUpdateTime(timeval{2000, 0});
  r.message("boom");
  EXPECT_EQ(
      "file_id = \"F1\"; file_version = \"2\"; disk_id = \"D\"; submitter_id = \"S\"; "
      "submission_time = 1000.5 priority = \"7\"; status_id = \"-1\"; last_update_time = 2000 "
      "message = \"boom\"; ",
      r.toString());
}

}  // namespace
