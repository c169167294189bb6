// The tape-system client, on its own and against the stand-in tape system.
#include "Morwick.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "Files.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "TapeSystemSim.h"
#include "TolmarEx.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

const char* const CLIENT = "REP_AGENT_PA_SA";

class MorwickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.path();
    // Has to come before any test writes a file, because writeFile does not create directories.
    ASSERT_EQ(0, TapeSystemSim::runOnce(base_));  // lays out in, in/.usr, request, out
    morwick_.setPars(CLIENT, "TL1", base_);
  }

  // A data file in the input directory, named after its global key as the agents do.
  std::string dataFile(const std::string& key) {
    // The file name carries the key as it is, underscores included. Only the key fields written
    // for the tape system are encoded.
    const std::string path = morwick_.getInputStagingDir() + "/" + key;
    writeFile(path, "payload " + key);
    return path;
  }

  // The delivery-check task's map: each wanted file under its delivery path and key.
  std::map<std::string, MorwickFileRequest> deliveryMap(const std::vector<std::string>& keys) {
    std::map<std::string, MorwickFileRequest> map;
    for (const std::string& key : keys) {
      const MorwickFileRequest request(key, std::string(CLIENT) + "/" + key);
      // Each key gives two entries, so the sizes checked later are twice the number of files:
      // three keys make six entries. The entries hold separate copies of the request.
      map.emplace(base_ + "/out/" + request.getLinkName(), request);
      map.emplace(key, request);
    }
    return map;
  }

  TempDir dir_;
  std::string base_;
  Morwick morwick_;
};

TEST(MorwickKeys, UnderscoresAreEncodedAndDecoded) {
  // Each underscore is replaced on its own, also at the ends and side by side, and other
  // characters such as # and . stay. Every row is checked in both directions.
  const std::pair<const char*, const char*> cases[] = {
      {"ABC_1.fits##2", "ABC&#95;1.fits##2"},
      {"ABC.fits##2", "ABC.fits##2"},
      {"__x_##1", "&#95;&#95;x&#95;##1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, Morwick::encodeGlobalKey(c.first));
    EXPECT_EQ(c.first, Morwick::decodeGlobalKey(c.second));
  }
  EXPECT_EQ("a_b", Morwick::decodeGlobalKey("a&#95;b"));
}

TEST_F(MorwickTest, SetParsDerivesTheInputAndRequestDirectories) {
  // The constructor alone leaves the input directory empty, although it takes the same arguments.
  // setPars() has to be called before the directories can be used.
  Morwick plain(CLIENT, "TL1", base_);
  EXPECT_EQ("", plain.getInputStagingDir());
  EXPECT_EQ(base_ + "/in", morwick_.getInputStagingDir());
  EXPECT_EQ(base_ + "/request", morwick_.getRequestDir());
  EXPECT_EQ("TL1", morwick_.getSysId());
}

TEST_F(MorwickTest, ArchiveWritesTheLabelFileLineByLine) {
  const std::string data = dataFile("F_1##3");
  MorwickArchiveRequest request;
  morwick_.archive("CTX", "2010-05-03T01:02:03.000000", "F_1##3", data, "DISK7", request);
  // The underscore is encoded in global_key but left alone in filename, which must be a real path.
  // The one time passed in serves as both start and end of time_duration, and an empty line closes
  // the file.
  EXPECT_EQ(
      "[LABELFILE]\n"
      "labelfile_version | 2.0\n"
      "[CONTEXT]\n"
      "top_level | CTX\n"
      "[ARCHIVE_OBJECT]\n"
      "object | CTX\n"
      "time_duration | 2010-05-03T01:02:03.000000 | 2010-05-03T01:02:03.000000\n"
      "global_key | F&#95;1##3\n"
      "[ARCHIVE_OBJECT_ATTRIBUTES]\n"
      "filename | " +
          data +
          "\n"
          "virtual_volume | DISK7\n"
          "\n",
      readFile(data + ".lab"));
  // The label is written under a .tmp name and then renamed, so a reader looking for .lab files
  // never meets a half-written one.
  EXPECT_FALSE(fs::exists(data + ".lab.tmp"));
  EXPECT_EQ(data + ".lab", request.getLabelFile());
  EXPECT_EQ(base_ + "/in/.usr/F_1##3.lab.OK", request.getOkStatFile());
  EXPECT_EQ(base_ + "/in/.usr/F_1##3.lab.ERR", request.getErrStatFile());
  EXPECT_EQ("DISK7", request.getVirtualVolId());
}

TEST_F(MorwickTest, ALabelOrRequestFileThatCannotBeWrittenThrows) {
  Morwick elsewhere;
  // setPars() accepts a directory that does not exist; the error surfaces only when a file has to
  // be written.
  elsewhere.setPars(CLIENT, "TL1", base_ + "/no-such-dir");
  MorwickArchReqsMap map;
  EXPECT_THROW(elsewhere.archive("CTX", "T", "K##1", base_ + "/in/K##1", "V", map), TolmarEx);
  EXPECT_EQ(0u, map.size()) << "a request without its label file is not pending";

  std::vector<MorwickFileRequest> list{MorwickFileRequest("K##1", "C/K##1")};
  std::map<std::string, MorwickFileRequest> requests;
  std::string name;
  EXPECT_THROW(elsewhere.request(CLIENT, list, name, requests), TolmarEx);
  // On failure the caller's map and file name stay untouched, so no request is waited for that was
  // never made.
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ("", name);

  // A rename onto a directory fails after the write succeeded: the temporary goes too.
  fs::create_directory(base_ + "/in/K##1.lab");
  MorwickArchiveRequest request;
  EXPECT_THROW(morwick_.archive("CTX", "T", "K##1", base_ + "/in/K##1", "V", request), TolmarEx);
  // The request is filled in only once the label file is in place, so after the exception it is
  // still blank.
  EXPECT_EQ("", request.getGlobalKey());
  EXPECT_FALSE(fs::exists(base_ + "/in/K##1.lab.tmp"));
}

TEST_F(MorwickTest, RequestFilesCarryAnIndexAndListEveryEntry) {
  std::vector<MorwickFileRequest> list{MorwickFileRequest("A_1##2", "C/A_1##2"),
                                       MorwickFileRequest("B##1", "C/B##1")};
  std::map<std::string, MorwickFileRequest> requests;
  std::string first;
  std::string second;
  morwick_.request(CLIENT, list, first, requests);
  // An empty list is allowed and still uses up an index and produces a file.
  std::vector<MorwickFileRequest> none;
  std::map<std::string, MorwickFileRequest> nothing;
  morwick_.request(CLIENT, none, second, nothing);

  // The name consists of client, time to the microsecond and a running index. The index keeps two
  // requests made in the same microsecond apart.
  const std::regex name(
      base_ + R"(/request/REP_AGENT_PA_SA_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}_(\d+)\.req)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(first, match, name)) << first;
  EXPECT_EQ("1", match[1].str());
  ASSERT_TRUE(std::regex_match(second, match, name)) << second;
  EXPECT_EQ("2", match[1].str());
  EXPECT_EQ(
      "global_key | A&#95;1##2\nlink_name | C/A_1##2\nglobal_key | B##1\nlink_name | C/B##1\n\n",
      readFile(first));
  // With no entries, only the empty line that closes the list is left.
  EXPECT_EQ("\n", readFile(second));
  EXPECT_TRUE(nothing.empty());
  // Two files, each recorded under its key and its delivery path. The path puts the client's
  // directory before the link name, so C/A_1##2 is expected at out/REP_AGENT_PA_SA/C/A_1##2.
  EXPECT_EQ(4u, requests.size());
  EXPECT_EQ(1u, requests.count(base_ + "/out/REP_AGENT_PA_SA/C/A_1##2"));
  EXPECT_EQ(1u, requests.count("B##1"));
}

TEST_F(MorwickTest, ArchiveStatusSortsAnswersAndCleansUpOnlyWhenAsked) {
  MorwickArchReqsMap map;
  morwick_.archive("CTX", "T", "GOOD_1##1", dataFile("GOOD_1##1"), "V1", map);
  morwick_.archive("CTX", "T", "BAD##1", dataFile("BAD##1"), "V1", map);
  ASSERT_EQ(2u, map.size());
  ASSERT_EQ(0, TapeSystemSim::runOnce(base_, {"--fail-key", "BAD##1"}));
  // An answer that belongs to no request in the map. It must not be reported, and without cleaning
  // up it must stay where it is.
  writeFile(base_ + "/in/.usr/stranger.lab.OK", "not ours");

  std::vector<MorwickArchiveRequest> ok;
  std::vector<MorwickArchiveRequest> err;
  morwick_.checkArchStatus(false, map, ok, err);
  ASSERT_EQ(1u, ok.size());
  ASSERT_EQ(1u, err.size());
  EXPECT_EQ("GOOD_1##1", ok[0].getGlobalKey());
  // The status is the answer's text as received, so its key is still encoded, while getGlobalKey()
  // gives the plain form.
  EXPECT_EQ("OK GOOD&#95;1##1 archived on volume V1", ok[0].getStatus());
  EXPECT_EQ("BAD##1", err[0].getGlobalKey());
  // Position 0 means that the text starts with these words; what follows is left open.
  EXPECT_EQ(0u, err[0].getStatus().find("ERR BAD##1"));
  EXPECT_FALSE(fs::exists(base_ + "/in/BAD##1.lab")) << "an error answer deletes the label file";
  EXPECT_TRUE(fs::exists(base_ + "/in/BAD##1"));
  EXPECT_EQ(2u, map.size()) << "removing answered requests is the caller's step";
  EXPECT_TRUE(fs::exists(base_ + "/in/.usr/stranger.lab.OK"));

  ok.clear();
  err.clear();
  morwick_.checkArchStatus(true, map, ok, err);
  EXPECT_EQ(1u, ok.size()) << "answers are reported until the caller removes them";
  // Cleaning up empties the whole .usr directory, including the answer that matched no request.
  EXPECT_TRUE(fs::is_empty(base_ + "/in/.usr"));
}

TEST_F(MorwickTest, DeliveriesAreReportedOnceAndErrorLinesNameTheRest) {
  // LOST##4 gets no copy in the vault, so the run below delivers two files and has to answer the
  // third with an error.
  writeFile(base_ + "/.vault/A_1##2", "tape copy of A");
  writeFile(base_ + "/.vault/B##1", "tape copy of B");
  std::vector<MorwickFileRequest> list;
  for (const char* key : {"A_1##2", "B##1", "LOST##4"}) {
    list.emplace_back(key, std::string(CLIENT) + "/" + key);
  }
  std::map<std::string, MorwickFileRequest> own;
  std::string reqFile;
  morwick_.request(CLIENT, list, reqFile, own);
  ASSERT_EQ(0, TapeSystemSim::runOnce(base_));
  EXPECT_EQ("tape copy of A", readFile(base_ + "/out/REP_AGENT_PA_SA/A_1##2"))
      << "delivered under its link name";

  // Built afresh instead of using the map filled by request(), as the checks depend only on the
  // entries and not on who made the request.
  std::map<std::string, MorwickFileRequest> map = deliveryMap({"A_1##2", "B##1", "LOST##4"});
  std::vector<MorwickFileRequest> delivered;
  morwick_.checkReqDelivStatus(CLIENT, map, delivered);
  ASSERT_EQ(2u, delivered.size());
  EXPECT_EQ("A_1##2", delivered[0].getGlobalKey());
  // The result holds a copy taken before the entry was marked, so the delivered flag has to be
  // read from the map.
  EXPECT_FALSE(delivered[0].getDelivered()) << "reported as it stood";
  EXPECT_TRUE(map.at(base_ + "/out/REP_AGENT_PA_SA/A_1##2").getDelivered());
  delivered.clear();
  // The files are still in the out directory, but the flag in the map keeps them from being
  // reported again.
  morwick_.checkReqDelivStatus(CLIENT, map, delivered);
  EXPECT_TRUE(delivered.empty());

  std::vector<MorwickFileRequest> failed;
  morwick_.checkReqErrorStatus(CLIENT, map, failed);
  ASSERT_EQ(1u, failed.size());
  EXPECT_EQ("LOST##4", failed[0].getGlobalKey());
  // The key is the third field of the line, and the whole line becomes the request's status.
  EXPECT_EQ("ERR NOT_IN_VAULT LOST##4 undeliverable", failed[0].getStatus());
  // Renaming both files takes them out of later checks, so an error is handled once.
  EXPECT_TRUE(fs::exists(reqFile + ".ERR.done"));
  EXPECT_TRUE(fs::exists(reqFile + ".done"));
  EXPECT_FALSE(fs::exists(reqFile));

  MorwickFileRequest done = map.at("B##1");
  // Removes the key and the delivery path together, which brings the map from six entries to four.
  morwick_.removeFileRequest(CLIENT, done, map);
  EXPECT_EQ(0u, map.count("B##1"));
  EXPECT_EQ(0u, map.count(base_ + "/out/REP_AGENT_PA_SA/B##1"));
  EXPECT_EQ(4u, map.size());
}

TEST_F(MorwickTest, ErrorLinesForUnknownKeysOrWithTooFewFieldsAreSkipped) {
  std::map<std::string, MorwickFileRequest> map = deliveryMap({"K_1##1", "K##2"});
  // The check is given only the client and finds the files itself, so this name has to start with
  // CLIENT and end in .req.
  const std::string request = base_ + "/request/REP_AGENT_PA_SA_T_1.req";
  writeFile(request, "global_key | K&#95;1##1\nlink_name | x\n\n");
  // Of the six lines, the first is matched after decoding its key and the fourth directly. The
  // second has an unknown key and the third too few fields; both are logged and passed over. The
  // empty line ends the reading, so the last line is never seen.
  writeFile(request + ".ERR",
            "ERR X K&#95;1##1 gone\n"
            "ERR X STRANGER##9 gone\n"
            "lonely\n"
            "ERR X K##2 gone\n"
            "\n"
            "ERR X K##2 after-the-empty-line\n");
  std::vector<MorwickFileRequest> failed;
  testsupport::LogCapture log;
  morwick_.checkReqErrorStatus(CLIENT, map, failed);
  ASSERT_EQ(2u, failed.size());
  EXPECT_EQ("K_1##1", failed[0].getGlobalKey());
  EXPECT_EQ("ERR X K&#95;1##1 gone", failed[0].getStatus());
  EXPECT_EQ("ERR X K##2 gone", failed[1].getStatus());
  // Two keys make four entries. A lookup that inserted missing keys would have added one for
  // STRANGER##9.
  EXPECT_EQ(4u, map.size()) << "peer lines add no entries";
  EXPECT_NE(std::string::npos, log.text().find("STRANGER##9"));
  EXPECT_NE(std::string::npos, log.text().find("lonely"));
  // Skipped lines do not hold the request back: it still counts as dealt with.
  EXPECT_TRUE(fs::exists(request + ".done"));
}

TEST_F(MorwickTest, CombinedCheckCountsDeliveriesAndFailuresAndRefusesMalformedLines) {
  writeFile(base_ + "/.vault/A##1", "a");
  // The link names lack the client's directory here, so the tape system delivers to out/A##1 while
  // the map expects out/REP_AGENT_PA_SA/A##1. The file is moved there before the check.
  std::vector<MorwickFileRequest> list{MorwickFileRequest("A##1", "A##1"),
                                       MorwickFileRequest("Z##1", "Z##1")};
  std::map<std::string, MorwickFileRequest> map;
  std::string reqFile;
  morwick_.request(CLIENT, list, reqFile, map);
  ASSERT_EQ(0, TapeSystemSim::runOnce(base_));
  fs::create_directories(base_ + "/out/" + CLIENT);
  fs::rename(base_ + "/out/A##1",
             base_ + "/out/" + CLIENT + "/A##1");  // where request() recorded it

  std::vector<MorwickFileRequest> delivered;
  std::vector<MorwickFileRequest> failed;
  bool complete = false;
  // Unlike the separate checks, this one looks at a single request file and covers deliveries and
  // errors in one call.
  morwick_.checkReqStatus(CLIENT, reqFile, map, delivered, failed, complete);
  EXPECT_EQ(1u, delivered.size());
  ASSERT_EQ(1u, failed.size());
  EXPECT_EQ("Z##1", failed[0].getGlobalKey());
  // One delivery and one failure together account for both files requested, so a failed file does
  // not keep the request open.
  EXPECT_TRUE(complete);
  EXPECT_TRUE(fs::exists(reqFile + ".ERR.done"));

  std::map<std::string, MorwickFileRequest> other = deliveryMap({"Q##1"});
  const std::string broken = base_ + "/request/REP_AGENT_PA_SA_T_9.req";
  writeFile(broken, "\n");
  // The line has three fields where the others have four: the reason between ERR and the key is
  // absent. checkReqErrorStatus() would skip such a line, but this check throws.
  writeFile(broken + ".ERR", "ERR Q##1 gone\n");
  delivered.clear();
  failed.clear();
  testsupport::LogCapture log;
  // Caught by hand because the exact message is compared too, and it must quote the offending
  // line.
  try {
    morwick_.checkReqStatus(CLIENT, broken, other, delivered, failed, complete);
    ADD_FAILURE() << "a three-field line must throw";
  } catch (const TolmarEx& e) {
    EXPECT_EQ(
        "Morwick::checkReqFiles(): Illegal Error Status Message received from morwick: ERR Q##1 "
        "gone",
        e.msg_);
  }
  EXPECT_NE(std::string::npos, log.text().find("ERROR [ "));
  // The exception comes before any renaming, so both files keep their names and a later check
  // would meet the same line again.
  EXPECT_TRUE(fs::exists(broken + ".ERR"));
  EXPECT_TRUE(fs::exists(broken));
}

}  // namespace
