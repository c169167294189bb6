// The request path against the stand-in database server and two archive-server
// stand-ins, one at the main site (domain hq.*) and one elsewhere: the request-file
// rows by source, the request row, the status line, quoting, the key procedure's
// failure and the masked password.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

#include "CDCBusinessLogicUC2.h"
#include "CDCBusinessLogicUC3.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "KesmoServerProcess.h"
#include "RawFrames.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "UC2TestAccess.h"

namespace {

// Its ten characters enter the status-line arithmetic below: 15 for "fits_Requested ", 10 for the
// date and one blank make the 26 compared there.
const std::string NIGHT = "2010-05-03";

// ZEL_SOURCE_DIR must expand to a string literal, since each path is formed by joining adjacent
// literals. Both schemas have to be loaded because SetUp fills tables in archive and in kest.
testsupport::DbServer::Options archiveOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {ZEL_SOURCE_DIR "/db/archive.sql", ZEL_SOURCE_DIR "/db/kest.sql"};
  return o;
}

// One insert statement ending in a newline, so that results can be chained into a single batch.
// The values go in unescaped: a quote inside an argument would break the statement.
std::string kestFile(const std::string& id, const std::string& name, int version,
                     const std::string& disk, int size, const std::string& status) {
  return "insert into kest..kest_files (file_id, file_name, file_version, disk_id, file_size, "
         "file_status) values ('" +
         id + "', '" + name + "', " + std::to_string(version) + ", '" + disk + "', " +
         std::to_string(size) + ", '" + status + "')\n";
}

}  // namespace

// Runs the use-case objects against a database and two archive servers that are created anew for
// each test. That is why the expected request number is dcops1 wherever a key is taken: the
// ARCHIVE_USER value set by RawFrames, followed by the first key.
class RequestPath : public ::testing::Test {
 protected:
  // The rows give each frame a different origin. F1 version 1 lies on two hq disks and one far
  // disk, and its version 2 carries another status. F2 is in kest only on the far disk but also
  // has an odfiles row, with size 210 instead of 200. F4 has two odfiles rows under one dataset
  // name. F3 is left out on purpose of the tests that need an unknown frame.
  void SetUp() override {
    db_.query(
        "insert into kest..kest_hosts values ('kest1', 'hq.site')\n"
        "insert into kest..kest_hosts values ('kest3', 'hq.north')\n"
        "insert into kest..kest_hosts values ('kest2', 'far.site')\n"
        "insert into kest..kest_disks values ('D1', 'kest1')\n"
        "insert into kest..kest_disks values ('D3', 'kest3')\n"
        "insert into kest..kest_disks values ('D2', 'kest2')\n" +
        kestFile("F1", "F1.fits", 1, "D1", 100, "00000000") +
        kestFile("F1", "F1.fits", 1, "D3", 100, "00000000") +
        kestFile("F1", "F1.fits", 1, "D2", 100, "00000000") +
        kestFile("F1", "F1.fits", 2, "D1", 100, "10000000") +
        kestFile("F2", "F2.fits", 1, "D2", 200, "00000000") +
        "insert into archive..odfiles_QEV values ('F2.fits', 'F2.fits', 210, 'OD7', 12)\n"
        "insert into archive..odfiles_QEV values ('F4.fits', 'F4a.fits', 410, 'OD1', 1)\n"
        "insert into archive..odfiles_QEV values ('F4.fits', 'F4b.fits', 420, 'OD2', 2)\n");
    // The main server can serve F2 from D1 although the database places F2 on D2 alone. IsInKest
    // relies on this difference to show that a server's reply is not enough for a positive answer.
    main_.addFile("D1", "F1", 1, "F1.fits", "frame one");
    main_.addFile("D1", "F2", 1, "F2.fits", "frame two");
  }

  std::unique_ptr<CDCBusinessLogicUC2> logic() {
    return std::make_unique<CDCBusinessLogicUC2>(env_.conf(), db_.serverName(), db_.user(),
                                                 db_.password());
  }
  // Each row comes back as one string with tabs between the columns and NULL spelled out. The
  // ordering makes whole-vector comparison stable; the two F1 rows tie on it but are identical, so
  // their order does not matter.
  std::vector<std::string> reqfiles() {
    return db_.query(
        "select reqnum, dataset_name, fname, status, fsize, diskname, dirsectoff, tapenum "
        "from archive..rt_reqfiles order by dataset_name, fname, diskname");
  }
  // Counts batches, not occurrences: a batch that contains the text twice adds one.
  int batches(const std::string& part) const {
    int n = 0;
    for (const testsupport::JournalEntry& e : db_.journal())
      if (e.kind == "batch" && e.text.find(part) != std::string::npos) ++n;
    return n;
  }

  DravelLogFile log_;
  testsupport::DbServer db_{archiveOptions()};
  KesmoServerProcess main_{{"--domain", "hq.site", "--host-id", "kest1"}};
  KesmoServerProcess other_{{"--domain", "far.site", "--host-id", "kest2"}};
  // Must stay after both servers, because members are initialised in declaration order and the
  // configuration file is written from their addresses.
  RawFrames env_{main_.address() + "," + other_.address()};
};

TEST_F(RequestPath, RowsStatusLineAndMaskedPassword) {
  // One name per outcome: F1 comes from kest, F2 and F4 from odfiles, and F3 and O'Q from neither.
  // O'Q also puts a quote into the SQL text.
  testsupport::writeFile(env_.hdrList(NIGHT), "F1.hdr\nF2.hdr\nF3.hdr\nF4.hdr\nO'Q.hdr\n");
  std::string echoed;
  {
    // The statement echo of the connection library is on: it must mask the password.
    testsupport::ScopedEnv debugSql("DEBUG_SQL", "1");
    // The capture ends with this block, so the echo is copied out before it closes, and later
    // assertion messages reach the real streams.
    StreamsCapture streams;
    EXPECT_EQ(0, logic()->downloadRawByDate(NIGHT, APP_DC_MODE_ALL, ""));
    echoed = streams.out();
  }
  // F1 gives two rows, for D1 and D3; its far copy and its version 2 give none. F2 has no hq copy,
  // so its row carries the odfiles values 210, OD7 and 12. A frame found nowhere still gets a row,
  // with status N, size 0 and its bare id as the file name.
  const std::vector<std::string> expected = {
      "dcops1\tF1\tF1.fits\tF\t100\tKEST\t-1\tNULL", "dcops1\tF1\tF1.fits\tF\t100\tKEST\t-1\tNULL",
      "dcops1\tF2\tF2.fits\tF\t210\tOD7\t12\tNULL",  "dcops1\tF3\tF3\tN\t0\t \t0\tNULL",
      "dcops1\tF4\tF4a.fits\tF\t410\tOD1\t1\tNULL",  "dcops1\tF4\tF4b.fits\tF\t420\tOD2\t2\tNULL",
      "dcops1\tO'Q\tO'Q\tN\t0\t \t0\tNULL",
  };
  EXPECT_EQ(expected, reqfiles());
  // The server stores the empty diskname as one blank, as its kind does.
  EXPECT_EQ(1, batches("values ('dcops1', 'O''Q', 'O''Q', 'N', 0, '', 0, null)"));

  const std::vector<std::string> request = db_.query(
      "select reqnum, userid, archive, status, req_type, media, options, destination, dest_user, "
      "dest_passwd, completed, comment from archive..rt_requests");
  ASSERT_EQ(1u, request.size());
  // The expected text stops just before dest_passwd, whose stored form is not spelled out here.
  // What follows is cut at the next tab, a character base64 does not use, which leaves the
  // completed and comment columns.
  const std::string prefix =
      "dcops1\tdcops\tQEV\tP\tAUT\tH\t0x000011040200\topshost:" + env_.raw() + "/" + NIGHT + "\t" +
      DELIVERY_USER + "\t";
  ASSERT_EQ(prefix, request[0].substr(0, prefix.size()));
  const std::string rest = request[0].substr(prefix.size());
  const std::string encoded = rest.substr(0, rest.find('\t'));
  EXPECT_EQ("\tNULL\tNULL", rest.substr(encoded.size()));
  EXPECT_EQ(1u, db_.query("select 1 from archive..rt_requests where req_date is not null").size());

  testsupport::TempDir dir("b64");
  testsupport::writeFile(dir.file("in"), encoded);
  testsupport::ChildProcess::Options options;
  options.outputPath = dir.file("out");
  // Decoding with the system tool keeps the check independent of the project's own encoder.
  testsupport::ChildProcess decoder({"/usr/bin/base64", "-d", dir.file("in")}, options);
  EXPECT_EQ(0, decoder.wait());
  EXPECT_EQ(DELIVERY_PASSWORD, testsupport::readFile(dir.file("out")));
  // Proves that the echo was on; without it the two absence checks that follow would also pass on
  // empty output.
  EXPECT_NE(std::string::npos, echoed.find("DEBUG_SQL: insert into archive..rt_requests"));
  EXPECT_EQ(std::string::npos, echoed.find(encoded));
  EXPECT_EQ(std::string::npos, echoed.find(DELIVERY_PASSWORD));

  const std::string status = env_.status();
  // 26 characters of prefix and date, 19 of timestamp and 8 for " dcops1\n" make 53. Index 36 is
  // the eleventh character of the timestamp, the T between day and time. The length is asserted
  // first because the indexing below depends on it.
  ASSERT_EQ(53u, status.size()) << status;
  EXPECT_EQ("fits_Requested " + NIGHT + " ", status.substr(0, 26));
  EXPECT_EQ('T', status[36]);
  EXPECT_EQ(" dcops1\n", status.substr(53 - 8));

  // Without this flag the loop would pass even if no request record had been logged at all.
  bool logged = false;
  for (const std::string& r : log_.take()) {
    EXPECT_EQ(std::string::npos, r.find(encoded)) << r;
    if (r.rfind("DEBUG Request (request):", 0) == 0) {
      logged = true;
      EXPECT_NE(std::string::npos, r.find("'********'")) << r;
    }
  }
  EXPECT_TRUE(logged);
}

// A failed key procedure files nothing: no request-file row, no request row, no
// status line (a request numbered 0 would merge with every other such request).
TEST_F(RequestPath, FailedKeyProcedureWritesNothing) {
  testsupport::writeFile(env_.hdrList(NIGHT), "F1.hdr\nF3.hdr\n");
  // Armed after SetUp has run its own statements, so the failure hits the key call made by the
  // request path.
  db_.failNext("sp_get_key", 50000, 16);
  StreamsCapture streams;
  // The return code is 0 despite the failure, so the text on standard error and the absence of
  // rows are what tell it from success.
  EXPECT_EQ(0, logic()->downloadRawByDate(NIGHT, APP_DC_MODE_ALL, ""));
  EXPECT_NE(std::string::npos,
            streams.err().find("\nReq :exec archive..sp_get_key 'REQNUM', 0 failed"));
  EXPECT_TRUE(reqfiles().empty());
  EXPECT_TRUE(db_.query("select * from archive..rt_requests").empty());
  EXPECT_EQ("", env_.status());
}

TEST_F(RequestPath, RefusedConnectionKeepsRequestListAndDirectory) {
  testsupport::writeFile(env_.hdrList(NIGHT), "F1.hdr\n");
  StreamsCapture streams;
  // This local object hides the fixture's logic(), which would log in with the right password. The
  // queries below use db_ directly and are not affected by the refused login.
  CDCBusinessLogicUC2 logic(env_.conf(), db_.serverName(), db_.user(), "wrong");
  EXPECT_EQ(0, logic.downloadRawByDate(NIGHT, APP_DC_MODE_ALL, ""));
  EXPECT_NE(std::string::npos, streams.err().find("Failed to connect to Server:" +
                                                  db_.serverName() + " User:" + db_.user()));
  // The list outlives the failed login and already holds the converted name: F1.hdr in the header
  // list became F1.fits.
  EXPECT_EQ("F1.fits\n", testsupport::readFile(env_.mon() + "/list_request_" + NIGHT + ".txt"));
  EXPECT_TRUE(reqfiles().empty());
}

// The direct path: frames land in the raw root directory, compressed ones are
// decompressed in place, a frame no server holds is logged and passed over.
TEST_F(RequestPath, DirectPathFetchesAndDecompresses) {
  std::string original;
  // The text cycles through 37 values, so it is repetitive enough for compress to shrink it.
  for (int i = 0; i < 2000; ++i) original += "CARD " + std::to_string(i % 37) + " ";
  testsupport::TempDir work("direct");
  testsupport::writeFile(work.file("D2.fits"), original);
  testsupport::ChildProcess::Options options;
  // With -c the compressor writes to standard output, which is redirected here; the source file
  // stays as it is.
  options.outputPath = work.file("D2.fits.Z");
  options.errorPath = work.file("compress.err");
  testsupport::ChildProcess compressor({"/usr/bin/compress", "-c", work.file("D2.fits")}, options);
  ASSERT_EQ(0, compressor.wait());
  const std::string compressed = testsupport::readFile(work.file("D2.fits.Z"));
  ASSERT_NE(original, compressed);
  // D1 is both the disk and the frame id in this call. The second file keeps the plain id D2 while
  // its name ends in .Z, so the request for D2.hdr leads to a compressed file.
  main_.addFile("D1", "D1", 1, "D1.fits", "plain frame");
  main_.addFile("D1", "D2", 1, "D2.fits.Z", compressed);

  // D3 is a known disk in the database, but no server was given a frame of that id, so this entry
  // is the one that fails.
  testsupport::writeFile(env_.hdrList(NIGHT), "D1.hdr\nD2.hdr\nD3.hdr\n");
  {
    StreamsCapture streams;
    EXPECT_EQ(0, logic()->byPassRequestHandler(NIGHT, APP_DC_MODE_ALL, ""));
  }
  EXPECT_EQ("plain frame", testsupport::readFile(env_.raw() + "/D1.fits"));
  EXPECT_EQ(original, testsupport::readFile(env_.raw() + "/D2.fits"));
  const std::vector<std::string> names = testsupport::entryNames(env_.raw());
  EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "D2.fits.Z"));

  const std::vector<std::string> records = log_.take();
  // Compares whole records, so level and text must both match exactly.
  const auto has = [&](const std::string& text) {
    return std::find(records.begin(), records.end(), text) != records.end();
  };
  EXPECT_TRUE(has("INFO cmdLine:gunzip " + env_.raw() + "/D2.fits.Z"));
  EXPECT_TRUE(has("ERROR End RetrieveFromKEST, EXIT(-1)"));
  // Exactly one such record: D3 fails once, while D1 and D2 cause no error of this kind.
  EXPECT_EQ(1, std::count_if(records.begin(), records.end(), [](const std::string& r) {
              return r.rfind("ERROR KEST Error:", 0) == 0 &&
                     r.find("KESMO_ER_UNAVAIL_FILE") != std::string::npos;
            }));
  const std::string status = env_.status();
  // No key is taken from the database on this path, so the process id stands in its place: process
  // 4242 would end the line with " dcops4242".
  const std::string tail = " dcops" + std::to_string(getpid()) + "\n";
  ASSERT_GT(status.size(), tail.size());
  EXPECT_EQ(tail, status.substr(status.size() - tail.size()));
  EXPECT_EQ(0u, db_.query("select * from archive..rt_requests").size());
}

TEST_F(RequestPath, IsInKest) {
  // F5 and abcd are served by the main server but lack a good database row: the only row of F5 has
  // status 10000000, and abcd has none. F6 makes the server answer with an error other than an
  // unavailable file.
  main_.addFile("D1", "F5", 1, "F5.fits", "stale copy only");
  main_.addFile("D1", "abcd", 1, "abcd", "short");
  main_.refuse("F6");
  db_.query(kestFile("F5", "F5.fits", 1, "D1", 50, "10000000"));
  // sentId is the id expected in the server request, after any extension is cut. A bare ".hdr" is
  // sent unchanged instead of becoming an empty id.
  const struct {
    const char* name;
    const char* sentId;
    bool held;
    const char* logLine;
  } cases[] = {
      {"F1.hdr", "F1", true, "INFO F1.hdr is in KEST.hq"},
      {"F1.fits", "F1", true, "INFO F1.fits is in KEST.hq"},
      {"F1", "F1", true, "INFO F1 is in KEST.hq"},
      {"F2", "F2", false, "INFO F2 is not in KEST.hq"},
      {"F5", "F5", false, "INFO F5 is not in KEST.hq"},
      {"abcd", "abcd", false, "INFO abcd is not in KEST.hq"},
      {".hdr", ".hdr", false, "INFO KESMO_ER_UNAVAIL_FILE for .hdr"},
      {"F3.hdr", "F3", false, "INFO KESMO_ER_UNAVAIL_FILE for F3"},
      {"F6", "F6", false, "ERROR Something else than KESMO_ER_UNAVAIL_FILE"},
  };
  auto uc2 = logic();
  // isInKEST is called directly here, so the database connection has to be opened by hand before
  // the cases that look up a frame's disk.
  ASSERT_TRUE(CDCBusinessLogicUC2TestAccess::connect(*uc2));
  for (const auto& c : cases) {
    // Drops the records of earlier cases, so that a match below can only come from this call.
    log_.take();
    EXPECT_EQ(c.held, CDCBusinessLogicUC2TestAccess::isInKEST(*uc2, c.name)) << c.name;
    const std::vector<std::string> records = log_.take();
    EXPECT_NE(records.end(), std::find(records.begin(), records.end(), c.logLine)) << c.name;
    const std::vector<std::string> requests = main_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(std::string::npos, requests.back().find(std::string("file_id=") + c.sentId))
        << requests.back();
  }
}

TEST_F(RequestPath, IsInKestWithoutReply) {
  // A second environment whose configuration names one port without a listener. No database
  // connection is opened first: the answer is already false when no server replies.
  RawFrames down("127.0.0.1:" + std::to_string(KesmoServerProcess::unusedPort()));
  CDCBusinessLogicUC2 uc2(down.conf(), db_.serverName(), db_.user(), db_.password());
  log_.take();
  EXPECT_FALSE(CDCBusinessLogicUC2TestAccess::isInKEST(uc2, "F1.hdr"));
  const std::vector<std::string> records = log_.take();
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(),
                                     "ERROR Communication issue, timeout 10s expired"));
  EXPECT_EQ(1, std::count_if(records.begin(), records.end(), [](const std::string& r) {
              return r.rfind("DEBUG errorCode=", 0) == 0;
            }));
}

TEST(HdrToFitsExtension, FrameIdAndFitsName) {
  RawFrames env;
  // The login data is made up and no connection is opened, since the conversion works on the name
  // alone.
  CDCBusinessLogicUC2 uc2(env.conf(), "NOSRV", "nobody", "nopw");
  // The cut is made at the extension even when more text follows, so A.hdr.old gives A. In
  // X.hdr.fits the .fits part is what goes, leaving X.hdr. An empty name gives an empty id and
  // ".fits".
  const struct {
    const char* name;
    const char* id;
  } cases[] = {{"X.hdr", "X"}, {"X.fits", "X"},         {"X.fits.Z", "X"},
               {"X", "X"},     {"X.hdr.fits", "X.hdr"}, {"A.hdr.old", "A"},
               {"", ""},       {"dir/X.fits", "dir/X"}};
  for (const auto& c : cases) {
    t_expression id, fits;
    CDCBusinessLogicUC2TestAccess::hdrToFits(uc2, c.name, id, fits);
    EXPECT_EQ(c.id, id) << c.name;
    EXPECT_EQ(std::string(c.id) + ".fits", fits) << c.name;
  }
}

// Use case 3: the list file's frames, delivered to the output path as given.
TEST_F(RequestPath, ByNameDeliversToTheOutputPath) {
  testsupport::TempDir out("dravelout");
  // The trailing slash is deliberate: destination and status line must repeat the path exactly as
  // it was passed in.
  const std::string outPath = out.path() + "/";
  const std::string list = env_.file("frames.txt");
  testsupport::writeFile(list, "F1.fits\nF3.hdr\n");
  {
    StreamsCapture streams;
    CDCBusinessLogicUC3 uc3(env_.conf(), db_.serverName(), db_.user(), db_.password());
    EXPECT_EQ(0, uc3.downloadRawByName(list, outPath));
  }
  const std::vector<std::string> expected = {
      "dcops1\tF1\tF1.fits\tF\t100\tKEST\t-1\tNULL",
      "dcops1\tF1\tF1.fits\tF\t100\tKEST\t-1\tNULL",
      "dcops1\tF3\tF3\tN\t0\t \t0\tNULL",
  };
  EXPECT_EQ(expected, reqfiles());
  EXPECT_EQ(std::vector<std::string>{"opshost:" + outPath},
            db_.query("select destination from archive..rt_requests"));
  // 15 characters of "fits_Requested ", the path and one blank: 16 plus the path length.
  EXPECT_EQ("fits_Requested " + outPath + " ", env_.status().substr(0, 16 + outPath.size()));
  EXPECT_EQ(" dcops1\n", env_.status().substr(env_.status().size() - 8));
  // Unlike the request by date, this use case must leave no list_request_ file in the monitoring
  // directory.
  const std::vector<std::string> names = testsupport::entryNames(env_.mon());
  EXPECT_EQ(names.end(), std::find_if(names.begin(), names.end(), [](const std::string& n) {
              return n.rfind("list_request_", 0) == 0;
            }));
}

// An empty list is not an error: one key is taken and one request row is written, with no
// request-file rows.
TEST_F(RequestPath, ByNameEmptyListFilesOnlyTheRequest) {
  testsupport::TempDir out("dravelout");
  const std::string list = env_.file("empty.txt");
  testsupport::writeFile(list, "");
  CDCBusinessLogicUC3 uc3(env_.conf(), db_.serverName(), db_.user(), db_.password());
  EXPECT_EQ(0, uc3.downloadRawByName(list, out.path()));
  EXPECT_TRUE(reqfiles().empty());
  EXPECT_EQ(1u, db_.query("select * from archive..rt_requests").size());
  EXPECT_EQ(1, batches("sp_get_key"));
}

TEST_F(RequestPath, ByNameRefusals) {
  testsupport::TempDir out("dravelout");
  const std::string list = env_.file("frames.txt");
  testsupport::writeFile(list, "F1.fits\n");
  // The second case has both a missing file and a missing directory, and its -3 shows that the
  // list file is checked first.
  const struct {
    std::string list;
    std::string dir;
    int rc;
    std::string err;
  } cases[] = {
      {env_.file("missing.txt"), out.path(), -3,
       "\nFile " + env_.file("missing.txt") + " cannot be open\n"},
      {env_.file("missing.txt"), out.path() + "/none", -3,
       "\nFile " + env_.file("missing.txt") + " cannot be open\n"},
      {list, out.path() + "/none", -10, "\nDirectory " + out.path() + "/none not valid\n"},
  };
  CDCBusinessLogicUC3 uc3(env_.conf(), db_.serverName(), db_.user(), db_.password());
  for (const auto& c : cases) {
    StreamsCapture streams;
    EXPECT_EQ(c.rc, uc3.downloadRawByName(c.list, c.dir));
    EXPECT_EQ(c.err, streams.err());
  }
  // All three refusals come before a request number is taken, so none is used up.
  EXPECT_EQ(0, batches("sp_get_key"));
}
