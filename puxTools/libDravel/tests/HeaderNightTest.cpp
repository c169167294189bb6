// The header download by night and by frame against the stand-in server: list file,
// header files checked against cfitsio's cards, status lines, mode queries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BusinessLogicTestAccess.h"
#include "ChildProcess.h"
#include "CDCCheck.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "HeaderNight.h"
#include "ScopedEnv.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

const std::string NOW = "2010-05-04T09:12:44";
const std::string NIGHT = "2010-05-03";

// Builds one line of the list file. An empty mode still leaves its separating blank, so the CALIB
// line ends in "076.C-0123(B) " before the newline.
std::string line(const std::string& id, const std::string& catg, const std::string& tpl, int nexp,
                 int expno, const std::string& prog, const std::string& mode) {
  return id + ".hdr " + catg + " OBJECT IMAGE IMG " + tpl + " " + std::to_string(nexp) + " " +
         std::to_string(expno) + " " + prog + " " + mode + "\n";
}

// Five of the seven seeded frames, in time order; the two just outside the noon-to-noon window
// must not appear. The mode comes from the programme's schedule row, "s" for P1 and "v" for P2,
// but the CALIB frame has none although P1 is scheduled.
const std::string LIST =
    line("INSTR.2010-05-03T20:00:00.000", "SCIENCE", "2010-05-03T19:59:00", 2, 1, P1, "s") +
    line("INSTR.2010-05-03T21:00:00.000", "SCIENCE", "2010-05-03T19:59:00", 2, 2, P1, "s") +
    line("INSTR.2010-05-03T22:00:00.000", "CALIB", "2010-05-03T22:00:00", 1, 1, P1, "") +
    line("INSTR.2010-05-03T23:00:00.000", "ACQUISITION", "2010-05-03T23:00:00", 1, 1, P2, "v") +
    line("INSTR.2010-05-04T01:00:00.000", "SCIENCE", "2010-05-04T01:00:00", 1, 1, P1, "s");

struct Streams {
  std::string out, err;
};

// Both captures must be ended before the next call, because gtest aborts when a stream is captured
// twice at once. The clock setting is scoped to this function, so a test that calls the logic
// directly has to set its own.
Streams run(CDCBusinessLogic& logic, const std::string& date, bool quiet) {
  testsupport::ScopedEnv now("TIMESTAMP_NOW", NOW);
  CaptureStdout();
  CaptureStderr();
  logic.downloadHeaders(date, quiet);
  Streams s;
  s.err = GetCapturedStderr();
  s.out = GetCapturedStdout();
  return s;
}

TEST(HeaderNightTest, FullNight) {
  for (bool extensions : {false, true}) {
    SCOPED_TRACE(extensions ? "extensions" : "primaries");
    DravelLogFile log;
    HeaderNight night(nightFrames(), extensions);
    auto logic = night.logic();
    const std::string dir = night.env().hdr() + "/" + NIGHT;
    const std::string list = night.env().mon() + "/list_hdr_" + NIGHT + ".txt";
    const Streams s = run(*logic, NIGHT, false);
    const std::string success = "Directory " + dir + " contains all the files described in " + list;
    EXPECT_EQ(success + "\n", s.out);
    EXPECT_EQ("", s.err);
    EXPECT_EQ(LIST, testsupport::readFile(list));
    EXPECT_EQ((std::vector<std::string>{
                  "INSTR.2010-05-03T20:00:00.000.hdr", "INSTR.2010-05-03T21:00:00.000.hdr",
                  "INSTR.2010-05-03T22:00:00.000.hdr", "INSTR.2010-05-03T23:00:00.000.hdr",
                  "INSTR.2010-05-04T01:00:00.000.hdr"}),
              testsupport::entryNames(dir));
    // Indexes 0 to 4 are the frames inside the night; 5 and 6 are its neighbours on either side.
    // Only frame 1 was given extensions, two of them, so it alone has three units, and only when
    // extensions are switched on.
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // Primary, then its extensions (the walk reverses the list's newest-first order).
      const size_t units = extensions && i == 1 ? 3 : 1;
      EXPECT_EQ(night.headerFile(i, units),
                testsupport::readFile(dir + "/" + night.frame(i).spec().dpId + ".hdr"));
    }
    EXPECT_EQ("hdr_Exist " + NIGHT + " " + NOW + "\n",
              testsupport::readFile(night.env().mon() + "/PUX_STATUS"));
    // A mode query per run of frames of one programme: P1, P2, P1.
    EXPECT_EQ(3, night.batches("select osched.obs_mode"));
    // One statement per header, all in one round trip.
    EXPECT_EQ(extensions ? 7 : 5, night.statements("where dp_id = "));
    // With extensions the count above is 5 primaries + 2 extensions = 7. This helper counts a
    // batch once however often the text occurs in it, so 7 statements in 1 batch prove the single
    // round trip. It relies on the batch size being at least 7.
    EXPECT_EQ(1, night.batches("where dp_id = "));
    // A night download leaves no descriptors behind, whereas a download by frame keeps them, as
    // SingleFrame checks.
    EXPECT_TRUE(logic->descLst().empty());
    bool logged = false;
    for (const std::string& r : log.take()) logged |= r == "INFO " + success;
    EXPECT_TRUE(logged);
  }
}

// Quiet suppresses the success line on stdout but not its log record. The empty night is run
// without quiet, to show that its silence does not depend on the flag.
TEST(HeaderNightTest, QuietEmptyNightAndSecondRun) {
  DravelLogFile log;
  HeaderNight night;
  auto logic = night.logic();
  const std::string dir = night.env().hdr() + "/" + NIGHT;
  const std::string list = night.env().mon() + "/list_hdr_" + NIGHT + ".txt";
  // What an earlier run left goes, headers are not appended a second time.
  run(*logic, NIGHT, true);
  // A file that no row accounts for: the second run has to remove it, which the count of five
  // entries below confirms.
  testsupport::writeFile(dir + "/stale.hdr", "x");
  // Drops the first run's records, so that the search below can only match what the second run
  // logged.
  log.take();
  const Streams s = run(*logic, NIGHT, true);
  EXPECT_EQ("", s.out);
  EXPECT_EQ("", s.err);
  EXPECT_EQ(5u, testsupport::entryNames(dir).size());
  // Appending to the first run's file would give the header twice; equality with a single copy
  // shows that the file was started afresh.
  EXPECT_EQ(night.headerFile(1, 1),
            testsupport::readFile(dir + "/INSTR.2010-05-03T21:00:00.000.hdr"));
  bool logged = false;
  for (const std::string& r : log.take()) {
    logged |= r == "INFO Directory " + dir + " contains all the files described in " + list;
  }
  EXPECT_TRUE(logged);

  // An empty night removes its old results, says nothing on the streams.
  const std::string empty = night.env().hdr() + "/2010-06-01";
  const std::string emptyList = night.env().mon() + "/list_hdr_2010-06-01.txt";
  // Plants a list and a non-empty directory for a night without rows, so the checks below prove
  // removal and not mere absence.
  testsupport::writeFile(emptyList, "old\n");
  mkdir(empty.c_str(), 0755);
  testsupport::writeFile(empty + "/old.hdr", "x");
  const Streams e = run(*logic, "2010-06-01", false);
  EXPECT_EQ("", e.out);
  EXPECT_EQ("", e.err);
  CDCCheck check;
  EXPECT_FALSE(check.isAnExistingFile(emptyList));
  EXPECT_FALSE(check.isAnExistingDirectory(empty));
  bool noHeaders = false;
  for (const std::string& r : log.take()) noHeaders |= r == "INFO No headers retrieved - exit -";
  EXPECT_TRUE(noHeaders);
  // The status file is appended to, never replaced, by these three runs: two successes for the
  // same night, then the empty one.
  EXPECT_EQ("hdr_Exist " + NIGHT + " " + NOW + "\nhdr_Exist " + NIGHT + " " + NOW +
                "\nhdr_Notexist 2010-06-01 " + NOW + "\n",
            testsupport::readFile(night.env().mon() + "/PUX_STATUS"));
}

TEST(HeaderNightTest, RefusedLoginAndUncreatableDirectory) {
  DravelLogFile log;
  HeaderNight night;
  const std::string list = night.env().mon() + "/list_hdr_" + NIGHT + ".txt";
  testsupport::writeFile(list, "earlier\n");
  {
    // Making the logic with a wrong password succeeds; the refusal shows only once the download
    // tries to connect.
    auto refused = night.logic("wrong");
    const Streams s = run(*refused, NIGHT, false);
    EXPECT_EQ("Failed to connect to Server:" + night.db().serverName() +
                  " User:" + night.db().user() + "\n",
              s.err);
    // A refused login must leave the earlier list untouched and add no status line, unlike the
    // failure below, which happens after the list was written.
    EXPECT_EQ("earlier\n", testsupport::readFile(list));
    EXPECT_FALSE(CDCCheck().isAnExistingFile(night.env().mon() + "/PUX_STATUS"));
  }
  // The header root now points to a directory that does not exist, so creating the night's
  // directory below it fails for want of a parent.
  testsupport::ScopedEnv hdr("PUX_HDR_DIR", night.env().hdr() + "/missing");
  auto logic = night.logic();
  const Streams s = run(*logic, NIGHT, false);
  EXPECT_EQ("mkdir " + night.env().hdr() + "/missing/" + NIGHT +
                " failed, already existing directory\n - File download interrupted - \n",
            s.err);
  // The list is written before the directory is made, so it is complete and has replaced "earlier"
  // even though the download stops. No header statement may follow, as the last check shows.
  EXPECT_EQ(LIST, testsupport::readFile(list));
  EXPECT_EQ("hdr_Notexist " + NIGHT + " " + NOW + "\n",
            testsupport::readFile(night.env().mon() + "/PUX_STATUS"));
  EXPECT_EQ(0, night.batches("where dp_id = "));
}

TEST(HeaderNightTest, BadRowsOfANight) {
  std::vector<FrameSpec> frames = nightFrames();
  // Keeps the two good frames, T20 and T21; the rows added below are the bad ones.
  frames.resize(2);
  HeaderNight night(frames);
  // A corrupt stream, and ids that would leave the night directory.
  night.db().query(
      "insert into observations..dp_headers values ('INSTR.2010-05-03T22:00:00.000', 0, "
      "0x0102030405)\n"
      "insert into observations..dp_headers values ('INSTR.2010-05-03T23/../../x', 0, " +
      FitsFrame::hexLiteral(FitsFrame::compressed(night.frame(0).headers()[0])) +
      ")\n"
      "insert into observations..dp_headers values ('INSTR.2010-05-03T23:\n', 0, 0x00)\n");
  auto logic = night.logic();
  const Streams s = run(*logic, NIGHT, true);
  // The messages follow ascending dp_id, with "T23/" before "T23:". The third row's data gets no
  // uncompress message, so the name check comes before the decoding. No complaint about an
  // incomplete directory appears either: skipped rows do not make the night fail.
  EXPECT_EQ(
      "zlib uncompress failed err=-3\nZ_DATA_ERROR\nuncompress failed\n"
      "File:INSTR.2010-05-03T22:00:00.000 not uncompressed\n"
      "Header of dp_id INSTR.2010-05-03T23/../../x skipped: not a plain file name\n"
      "Header of dp_id INSTR.2010-05-03T23:\n skipped: not a plain file name\n",
      s.err);
  EXPECT_EQ(2u, testsupport::entryNames(night.env().hdr() + "/" + NIGHT).size());
  // Joined to the night's directory, the id with "/../../x" would resolve to a file x.hdr in the
  // header root. The root holding nothing but the night's directory shows that it was not written.
  EXPECT_EQ(std::vector<std::string>{NIGHT}, testsupport::entryNames(night.env().hdr()));
  EXPECT_EQ("hdr_Exist " + NIGHT + " " + NOW + "\n",
            testsupport::readFile(night.env().mon() + "/PUX_STATUS"));
}

// The final pass sends its statements in batches. A statement that fails is reported
// as it would be alone, and the other statements of its batch still bring their headers,
// also when the server ends the batch at the failure (a deadlock victim).
TEST(HeaderNightTest, FailedStatementsOfABatch) {
  const size_t batch = CDCBusinessLogicTestAccess::headerBatch();
  // Two full batches and a short third one of 30, so failures can be placed in each kind.
  const size_t frames = 2 * batch + 30;
  // Frames lie 15 s apart from noon: i = 241 gives s = 3615 and thus 13:00:15. Zero padding keeps
  // text order equal to index order. The hour passes 23 from i = 2880 on, so the batch size may be
  // at most 1425 for the ids to stay valid times.
  const auto id = [](size_t i) {
    char text[64];
    const int s = static_cast<int>(i) * 15;
    std::snprintf(text, sizeof text, "INSTR.2010-05-03T%02d:%02d:%02d.000", 12 + s / 3600,
                  s / 60 % 60, s % 60);
    return std::string(text);
  };
  // The failing indexes cover batch edges. The errors hit the first statement of all, the first
  // and eighth of the second batch, and the very last; the deadlocks hit the middle of the first
  // batch, the start of the second and the last but one of the third.
  struct Case {
    const char* what;
    int msgno, severity;
    std::vector<size_t> failing;  // in the walk's order: ascending dp_id
  } const cases[] = {
      {"errors", 2812, 16, {0, batch, batch + 7, frames - 1}},
      {"deadlocks", 1205, 13, {batch / 2, batch, frames - 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DravelLogFile log;
    // Seeds only frame 0. The loop below starts at 1 and gives the other rows the same compressed
    // header, which is why each file is later compared with frame 0's text.
    HeaderNight night(std::vector<FrameSpec>{{id(0)}});
    const std::string stored =
        FitsFrame::hexLiteral(FitsFrame::compressed(night.frame(0).headers()[0]));
    std::string sql;
    for (size_t i = 1; i < frames; ++i) {
      sql += "insert into observations..dp_headers values ('" + id(i) + "', 0, " + stored + ")\n";
    }
    night.db().query(sql);
    std::string reports;
    for (size_t i : c.failing) {
      // The text to match includes "and ext_id", so it picks the header statement of this one
      // frame and not another query that mentions the id.
      night.db().failNext("'" + id(i) + "' and ext_id", c.msgno, c.severity);
      reports +=
          "\nReq :select ext_id, dp_id, hdr_data from observations..dp_headers where dp_id = '" +
          id(i) + "' and ext_id = 0 failedCommand failed.\n";
    }
    auto logic = night.logic();
    const Streams s = run(*logic, NIGHT, true);
    // Compares only the start of stderr, because the report about the incomplete directory follows
    // the statement failures. The order matters: failures must come out in the order of the walk.
    EXPECT_EQ(reports, s.err.substr(0, reports.size()));
    const std::string dir = night.env().hdr() + "/" + NIGHT;
    EXPECT_NE(std::string::npos, s.err.find("Directory " + dir + " does not contain all"));
    EXPECT_EQ(frames - c.failing.size(), testsupport::entryNames(dir).size());
    for (size_t i = 0; i < frames; ++i) {
      const bool failed = std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end();
      const std::string file = dir + "/" + id(i) + ".hdr";
      ASSERT_EQ(!failed, CDCCheck().isAnExistingFile(file)) << i;
      if (!failed) {
        ASSERT_EQ(night.headerFile(0, 1), testsupport::readFile(file)) << i;
      }
    }
    // One failed statement is enough for hdr_Notexist, although the other headers are on disk.
    EXPECT_EQ("hdr_Notexist " + NIGHT + " " + NOW + "\n",
              testsupport::readFile(night.env().mon() + "/PUX_STATUS"));
  }
}

// A connection lost before the final pass fails each of its statements, reported as
// when each went alone; nothing is written.
TEST(HeaderNightTest, ConnectionLostBeforeTheFinalPass) {
  DravelLogFile log;
  HeaderNight night;
  auto logic = night.logic();
  // Connects by hand because this test calls the steps of a night download one by one, to cut the
  // connection between reading the descriptors and fetching the headers.
  ASSERT_TRUE(CDCBusinessLogicTestAccess::connect(*logic));
  const std::string dir = night.env().hdr() + "/" + NIGHT;
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  logic->fetchRelevantHeaderDescriptors(NIGHT, dir);
  // A copy, so that the expected reports can be built from it whatever the final pass does to the
  // logic's own list.
  const t_header_descriptor_lst list = logic->descLst();
  ASSERT_EQ(5u, list.size());
  // Asks the server for the session number of the logic's own connection, so that exactly this
  // session is dropped.
  SybaseResultSet spid = CDCBusinessLogicTestAccess::connection(*logic).execute("select @@spid");
  ASSERT_TRUE(spid.hasResultSet() && spid.next());
  night.db().dropSession(static_cast<int>(spid.getLongValue(1)));
  std::string reports;
  // The list is newest first and the pass walks it from its end, so the reports are expected
  // oldest first.
  for (auto d = list.rbegin(); d != list.rend(); ++d) {
    reports +=
        "\nReq :select ext_id, dp_id, hdr_data from observations..dp_headers where dp_id = '" +
        d->dp_id() + "' and ext_id = 0 failedCommand failed.\n";
  }
  CaptureStderr();
  // The pass returns true even though each statement failed; the failures show in stderr and in
  // the empty directory.
  EXPECT_TRUE(CDCBusinessLogicTestAccess::downloadHeadersFinal(*logic, dir));
  EXPECT_EQ(reports, GetCapturedStderr());
  EXPECT_TRUE(testsupport::entryNames(dir).empty());
}

TEST(HeaderNightTest, SingleFrame) {
  for (bool extensions : {false, true}) {
    SCOPED_TRACE(extensions ? "extensions" : "primaries");
    HeaderNight night(nightFrames(), extensions);
    auto logic = night.logic();
    // Frame 1 is the one with extensions, so both rounds use the same id with a different number
    // of units.
    const std::string id = night.frame(1).spec().dpId;
    testsupport::ScopedEnv now("TIMESTAMP_NOW", NOW);
    logic->downloadHeadersFromDpId(id);
    logic->downloadHeadersFromDpId(id);
    // The file lies in the header root and is appended to on each download; the
    // walk from the list's end writes the rows in the reverse of the server's order.
    const std::string once =
        extensions ? night.headerFile(1, std::vector<size_t>{2, 1, 0}) : night.headerFile(1, 1);
    // Nothing is removed between downloads by frame, so two calls give two copies. With extensions
    // the primary comes last in each copy, unlike in a night's file, where it comes first.
    EXPECT_EQ(once + once, testsupport::readFile(night.env().hdr() + "/" + id + ".hdr"));
    // The final pass writes what the first one decoded, and decodes nothing again.
    EXPECT_EQ(extensions ? 3u : 1u, logic->descLst().size());
    CaptureStderr();
    logic->downloadHeadersFromDpId("INSTR.none");
    EXPECT_EQ("File INSTR.none could not be downloaded\n", GetCapturedStderr());
    if (extensions) {
      // An extension without its primary is reported once, by the decoding, and written.
      night.db().query("insert into observations..dp_headers values ('INSTR.orphan', 1, " +
                       FitsFrame::hexLiteral(FitsFrame::compressed(night.frame(1).headers()[1])) +
                       ")");
      CaptureStderr();
      logic->downloadHeadersFromDpId("INSTR.orphan");
      EXPECT_EQ("Primary header for INSTR.orphan recorded after its extension(s)\n",
                GetCapturedStderr());
      EXPECT_TRUE(CDCCheck().isAnExistingFile(night.env().hdr() + "/INSTR.orphan.hdr"));
    }
    // For a download by frame the status line carries the dp_id where a night's line carries the
    // date. The unknown id is recorded as missing, the orphan extension as present.
    EXPECT_EQ("hdr_Exist " + id + " " + NOW + "\nhdr_Exist " + id + " " + NOW +
                  "\nhdr_Notexist INSTR.none " + NOW + "\n" +
                  (extensions ? "hdr_Exist INSTR.orphan " + NOW + "\n" : ""),
              testsupport::readFile(night.env().mon() + "/PUX_STATUS"));
  }
}

}  // namespace

namespace {

// The demonstration seeds its night with the program's inserts.
TEST(HeaderNightTest, SeededByTheDemoProgram) {
  // No frames, so the server starts with only the two schedule rows and the header can come from
  // nowhere but the program's output.
  HeaderNight night(std::vector<FrameSpec>{});
  testsupport::TempDir dir("dravelseed");
  const std::string id = "INSTR.2010-05-03T20:00:00.000";
  std::string text;
  // FITS cards are 80 characters wide; padding each of the three gives a 240-character header
  // without line breaks.
  for (const char* card :
       {"SIMPLE  =                    T", "HIERARCH ZEB DPR CATG = 'SCIENCE '", "END"}) {
    std::string c = card;
    c.resize(80, ' ');
    text += c;
  }
  testsupport::writeFile(dir.file(id + ".hdr"), text);
  std::string sql;
  // The program's standard output is taken as SQL and run unchanged on the next line, so anything
  // else it printed there would break the seeding.
  ASSERT_EQ(0, testsupport::runProgram({DRAVEL_HEADER_ROWS, dir.file(id + ".hdr")}, "", &sql));
  night.db().query(sql);
  auto logic = night.logic();
  testsupport::ScopedEnv now("TIMESTAMP_NOW", NOW);
  CaptureStderr();
  logic->downloadHeadersFromDpId(id);
  EXPECT_EQ("", GetCapturedStderr());
  // Each card becomes a line. The END card is cut to 79 characters, positions 160 to 238, as in
  // the other header files.
  EXPECT_EQ(text.substr(0, 80) + "\n" + text.substr(80, 80) + "\n" + text.substr(160, 79) + "\n",
            testsupport::readFile(night.env().hdr() + "/" + id + ".hdr"));
  std::string usage;
  EXPECT_EQ(1, testsupport::runProgram({DRAVEL_HEADER_ROWS, dir.file("missing.hdr")}, "", &usage));
}

}  // namespace
