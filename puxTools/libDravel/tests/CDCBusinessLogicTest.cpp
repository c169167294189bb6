// The business logic base without a server: the environment it reads, the night's
// statement, names and directories, the status file, decoding of stored headers and
// header files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BusinessLogicTestAccess.h"
#include "CDCCheck.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "CZelUtilsExNoDirCreation.h"
#include "DravelEnvironment.h"
#include "DravelLogFile.h"
#include "FitsFrame.h"
#include "SybaseConnection.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using Access = CDCBusinessLogicTestAccess;

namespace {

// The part before the where clause. For an unreadable date createRequest returns little more than
// this, so the tests build on it.
const std::string SELECT = "select ext_id, dp_id, hdr_data from observations..dp_headers";

// The number's prefix chooses its base: 0x10 is 16 and 010 is 8. A leading blank or plus sign is
// accepted, but one character left over after the number, even a blank, turns the whole value into
// 0.
TEST(CDCBusinessLogicTest, NightOffsetFromTheEnvironment) {
  const struct {
    const char* value;
    int offset;
  } cases[] = {{"4", 4},  {"-4", -4}, {"0x10", 16}, {"010", 8}, {" +7", 7},
               {"4 ", 0}, {"abc", 0}, {"", 0},      {"12x", 0}};
  DravelLogFile log;
  DravelEnvironment env;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.value + "'");
    // Has to be set before the object is built, because the constructor reads the variable.
    testsupport::ScopedEnv offset("PUX_OFFSET", c.value);
    CaptureStdout();
    CDCBusinessLogic logic(env.conf(), "S", "u", "p");
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ(c.offset, Access::offset(logic));
  }
  // Taking the records also empties the log, so the comparison below sees what the next
  // constructor writes and nothing older.
  log.take();
  // Unset differs from empty: both give offset 0, but the unset variable also brings a warning on
  // standard output and in the log.
  testsupport::ScopedEnv unset("PUX_OFFSET", nullptr);
  CaptureStdout();
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  const std::string warning = "Environment variable PUX_OFFSET not set default value 0 used";
  EXPECT_EQ(warning + "\n", GetCapturedStdout());
  EXPECT_EQ(0, Access::offset(logic));
  EXPECT_EQ(std::vector<std::string>{"WARN " + warning}, log.take());
}

// The constructor checks PUX_FILE_NAME, then PUX_MON_DIR, then PUX_HDR_DIR, and throws at the
// first one missing. Each case leaves one more of them set from the front, so the variable named
// moves on by one.
TEST(CDCBusinessLogicTest, MandatoryVariablesStopAtTheFirstMissing) {
  const struct {
    std::vector<const char*> unset;
    std::string named;
  } cases[] = {
      {{"PUX_FILE_NAME", "PUX_MON_DIR", "PUX_HDR_DIR"}, "PUX_FILE_NAME"},
      {{"PUX_MON_DIR", "PUX_HDR_DIR"}, "PUX_MON_DIR"},
      {{"PUX_HDR_DIR"}, "PUX_HDR_DIR"},
  };
  DravelLogFile log;
  DravelEnvironment env;
  log.take();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    // The guards live for one pass of the loop. The second case can name PUX_MON_DIR only because
    // PUX_FILE_NAME is back by then.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> unset;
    for (const char* name : c.unset)
      unset.push_back(std::make_unique<testsupport::ScopedEnv>(name, nullptr));
    testsupport::ScopedEnv tech("TECH_PROG_ID", nullptr);
    CaptureStderr();
    CaptureStdout();
    EXPECT_THROW(CDCBusinessLogic(env.conf(), "S", "u", "p"), CZelUtilsExEnvVarUndefined);
    const std::string text = " - The environment variable " + c.named + " shall be set -";
    // TECH_PROG_ID comes after: its warning never shows.
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ(text + "\n", GetCapturedStderr());
    EXPECT_EQ(std::vector<std::string>{"ERROR " + text}, log.take());
    // A constructor that throws runs no destructor, so a listener registered before the throw
    // would stay behind. None may be registered at this point.
    EXPECT_EQ(nullptr, SybaseConnection::getMessageListener());
  }
}

TEST(CDCBusinessLogicTest, TechnicalProgrammeDefaultAndServerOverride) {
  DravelLogFile log;
  DravelEnvironment env;
  log.take();
  {
    testsupport::ScopedEnv tech("TECH_PROG_ID", nullptr);
    // Started before construction, since the default is chosen and announced in the constructor.
    CaptureStdout();
    CDCBusinessLogic logic(env.conf(), "S", "u", "p");
    const std::string warning =
        "Environment variable TECH_PROG_ID not set default value 060.A-9800(A) used";
    EXPECT_EQ(warning + "\n", GetCapturedStdout());
    EXPECT_EQ("060.A-9800(A)", Access::techProgId(logic));
    EXPECT_EQ(std::vector<std::string>{"WARN " + warning}, log.take());
    EXPECT_NE(nullptr, SybaseConnection::getMessageListener());
  }
  // The destructor takes the listener away and only logs the disconnection.
  EXPECT_EQ(nullptr, SybaseConnection::getMessageListener());
  EXPECT_EQ(std::vector<std::string>{"DEBUG Database disconnection"}, log.take());
  // The variable wins over the server name "S" given to the constructor. TECH_PROG_ID is set again
  // here, and its value lacks the leading zero of the default, which tells the two apart.
  testsupport::ScopedEnv server("ZEL_DRAVEL_DB_SERVER", "OTHER");
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  EXPECT_EQ("OTHER", Access::server(logic));
  EXPECT_EQ("60.A-9800(A)", Access::techProgId(logic));
}

// The night starts at 12 plus the offset, taken modulo 24, on the given date, and ends one
// millisecond before the same hour comes round again. Offset -4 gives 08 to 07:59:59.999 of the
// next day. Offset -20 gives -8, which wraps to 16 without moving the date back. Offset 12 gives
// 24, which wraps to 00, so the upper bound stays on the same date.
TEST(CDCBusinessLogicTest, NightStatement) {
  const struct {
    const char* offset;
    std::string lower, upper;
  } cases[] = {
      {"0", "INSTR.2010-05-03T12", "INSTR.2010-05-04T11:59:59.999"},
      {"-4", "INSTR.2010-05-03T08", "INSTR.2010-05-04T07:59:59.999"},
      {"12", "INSTR.2010-05-03T00", "INSTR.2010-05-03T23:59:59.999"},
      {"-20", "INSTR.2010-05-03T16", "INSTR.2010-05-04T15:59:59.999"},
      {"11", "INSTR.2010-05-03T23", "INSTR.2010-05-04T22:59:59.999"},
  };
  DravelLogFile log;
  DravelEnvironment primaries;
  // The flag turns extensions on. Statements built with this configuration lack the "ext_id = 0"
  // condition and so select the extension rows too.
  DravelEnvironment extensions(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    testsupport::ScopedEnv offset("PUX_OFFSET", c.offset);
    const std::string where =
        SELECT + " where dp_id >= '" + c.lower + "' and dp_id <= '" + c.upper + "'";
    CDCBusinessLogic off(primaries.conf(), "S", "u", "p");
    // Drops what the constructors logged, so the statement's own DEBUG record is the one left to
    // compare.
    log.take();
    EXPECT_EQ(where + " and ext_id = 0", off.createRequest("2010-05-03"));
    EXPECT_EQ(std::vector<std::string>{"DEBUG Statement " + where + " and ext_id = 0"}, log.take());
    CDCBusinessLogic on(extensions.conf(), "S", "u", "p");
    EXPECT_EQ(where, on.createRequest("2010-05-03"));
  }
  // Month and year ends.
  testsupport::ScopedEnv quote("PUX_FILE_NAME", "O'NE");
  // Two rules in one statement: a quote in the file name is doubled to stay inside the SQL text,
  // and the night of 31 December ends in the next year.
  CDCBusinessLogic logic(primaries.conf(), "S", "u", "p");
  EXPECT_EQ(SELECT +
                " where dp_id >= 'O''NE.2010-12-31T12' and dp_id <= "
                "'O''NE.2011-01-01T11:59:59.999' and ext_id = 0",
            logic.createRequest("2010-12-31"));
  log.take();
  // An unreadable date raises no exception. The statement breaks off after the first comparison
  // sign and the error goes to standard error and the log, so a caller can't tell failure from the
  // mere fact that text came back. A time after the date, a two-digit year or a month 13 is enough
  // to be refused.
  for (const std::string bad :
       {"2010-13-45", "2010-05-03T10:00:00", "INSTR.2010-05-03T10:00:00.fits", "10-05-03", ""}) {
    SCOPED_TRACE(bad);
    CaptureStderr();
    EXPECT_EQ(SELECT + " where dp_id >= ", logic.createRequest(bad));
    EXPECT_EQ("The date " + bad + " is not relevant\n", GetCapturedStderr());
    EXPECT_EQ(std::vector<std::string>{"ERROR The date " + bad + " is not relevant"}, log.take());
  }
}

// Base and date are joined with exactly one slash, whether or not the base ends in one. An empty
// base gives an empty directory, whereas an empty PUX_MON_DIR still puts a slash before the list
// file's name.
TEST(CDCBusinessLogicTest, NamesOfDirectoriesAndListFiles) {
  DravelEnvironment env;
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  const struct {
    std::string base, result;
  } cases[] = {{"", ""}, {"/h", "/h/2010-05-03"}, {"/h/", "/h/2010-05-03"}, {"h", "h/2010-05-03"}};
  for (const auto& c : cases) EXPECT_EQ(c.result, logic.getTargetDirectory("2010-05-03", c.base));
  EXPECT_EQ(env.hdr() + "/2010-05-03", logic.getHdrTargetDirectory("2010-05-03"));
  const struct {
    const char* mon;
    std::string list;
  } lists[] = {{"/m/", "/m/list_hdr_2010-05-03.txt"},
               {"/m", "/m/list_hdr_2010-05-03.txt"},
               {"", "/list_hdr_2010-05-03.txt"}};
  for (const auto& c : lists) {
    // A new object is needed for each value, as the directory is taken from the environment at
    // construction.
    testsupport::ScopedEnv mon("PUX_MON_DIR", c.mon);
    CDCBusinessLogic l(env.conf(), "S", "u", "p");
    EXPECT_EQ(c.list, Access::listFile(l, "2010-05-03"));
    EXPECT_EQ(c.mon, l.monDir());
  }
}

TEST(CDCBusinessLogicTest, DirectoriesAndStatusFile) {
  DravelLogFile log;
  DravelEnvironment env;
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  log.take();
  const std::string night = env.hdr() + "/2010-05-03";

  CaptureStderr();
  // The first call succeeds and makes the directory that the later steps fill and remove. The
  // second call with the same path must then throw.
  logic.createTargetDirectory(night);
  EXPECT_THROW(logic.createTargetDirectory(night), CZelUtilsExNoDirCreation);
  EXPECT_THROW(logic.createTargetDirectory(env.hdr() + "/no/such"), CZelUtilsExNoDirCreation);
  EXPECT_THROW(logic.createTargetDirectory(""), CZelUtilsExNoDirCreation);
  // Whatever the cause, the message says the directory exists.
  EXPECT_EQ("mkdir " + night + " failed, already existing directory\nmkdir " + env.hdr() +
                "/no/such failed, already existing directory\nmkdir  failed, directory name "
                "error\n",
            GetCapturedStderr());
  // One record for each of the three failed calls; the successful one logs nothing.
  EXPECT_EQ(3u, log.take().size());

  // A missing directory is silent; a hidden file stays and keeps the directory.
  CaptureStderr();
  Access::removeDir(logic, env.hdr(), "2010-01-01");
  testsupport::writeFile(night + "/a.hdr", "a");
  testsupport::writeFile(night + "/b.hdr", "b");
  testsupport::writeFile(night + "/.hidden", "h");
  // Removes a.hdr and b.hdr first and then tries the directory itself, which the hidden file keeps
  // from being empty. The failure is reported, not thrown.
  Access::removeDir(logic, env.hdr(), "2010-05-03");
  EXPECT_EQ("rmdir failed with " + night + "\n", GetCapturedStderr());
  EXPECT_EQ(std::vector<std::string>{".hidden"}, testsupport::entryNames(night));
  EXPECT_EQ(std::vector<std::string>{"ERROR rmdir failed with " + night}, log.take());
  unlink((night + "/.hidden").c_str());
  // With the hidden file gone the removal succeeds, and the base may end in a slash.
  Access::removeDir(logic, env.hdr() + "/", "2010-05-03");
  EXPECT_FALSE(CDCCheck().isAnExistingDirectory(night));

  {
    // Fixes the clock for the status lines. The fraction .700 is cut off, so both lines end in
    // 09:12:44.
    testsupport::ScopedEnv now("TIMESTAMP_NOW", "2010-05-04T09:12:44.700");
    Access::reportStatus(logic, false, "2010-05-03");
    // A second report is added below the first, so the file holds both lines in call order.
    Access::reportStatus(logic, true, "2010-05-04");
  }
  EXPECT_EQ(
      "hdr_Notexist 2010-05-03 2010-05-04T09:12:44\nhdr_Exist 2010-05-04 2010-05-04T09:12:44\n",
      testsupport::readFile(env.mon() + "/PUX_STATUS"));
  testsupport::ScopedEnv mon("PUX_MON_DIR", env.mon() + "/missing");
  // The monitoring directory doesn't exist, so the status file can't be opened. This gives a
  // message but no exception.
  CDCBusinessLogic elsewhere(env.conf(), "S", "u", "p");
  CaptureStderr();
  Access::reportStatus(elsewhere, true, "2010-05-03");
  EXPECT_EQ("File " + env.mon() + "/missing/PUX_STATUS cannot be open\n", GetCapturedStderr());
}

// Splits at line feeds and leaves them out. The final check holds for empty text, which gives no
// lines, and for text ending in a line feed; a remainder after the last one fails the test.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(text.size(), start) << "unterminated last line";
  return out;
}

// Three fetches append to one list in call order: extension 1, the primary, extension 2. Template
// values reach an extension from a primary decoded before it, so the order of the calls is what is
// tested.
TEST(CDCBusinessLogicTest, DecodingStoredHeaders) {
  DravelLogFile log;
  testsupport::TempDir fits("dravelfits");
  DravelEnvironment env(true);
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  const FitsFrame frame(fits.path(), {"INSTR.2010-05-03T20:00:00.000", "SCIENCE",
                                      "2010-05-03T19:59:00", 3, 2, "076.C-0123(B)", 1});
  const std::string primary = FitsFrame::compressed(frame.headers()[0]);
  const std::string extension = FitsFrame::compressed(frame.headers()[1]);
  log.take();

  // An extension before its primary: empty template values and a message.
  CaptureStderr();
  // The inflated header is far longer than the stored one, so the buffer size is given as 40 times
  // the stored length.
  const t_zel_ulong cap = 40 * static_cast<t_zel_ulong>(extension.size());
  EXPECT_TRUE(Access::fetch(logic, extension, cap, "INSTR.2010-05-03T20:00:00.000", 1, "/d"));
  EXPECT_EQ("Primary header for INSTR.2010-05-03T20:00:00.000 recorded after its extension(s)\n",
            GetCapturedStderr());
  // Zero-padded input, as the row walk passes it, inflates; the extension then takes
  // the primary's values, not its own cards.
  const std::string padded = primary + std::string(primary.size() * 39, '\0');
  std::string text;
  EXPECT_TRUE(Access::fetch(logic, padded, static_cast<t_zel_ulong>(padded.size()),
                            "INSTR.2010-05-03T20:00:00.000", 0, "/d", &text));
  // The returned text must have the original header's length, so neither the padding nor unused
  // buffer may be counted in.
  EXPECT_EQ(frame.headers()[0].size(), text.size());
  EXPECT_TRUE(Access::fetch(logic, extension, cap, "INSTR.2010-05-03T20:00:00.000", 2, "/d"));
  log.take();

  const t_header_descriptor_lst& l = Access::list(logic);
  ASSERT_EQ(3u, l.size());
  auto it = l.begin();
  EXPECT_TRUE(it->isanExtension());
  EXPECT_EQ("", it->tpl_start());
  EXPECT_EQ(0, it->tpl_nexp());
  ++it;
  EXPECT_EQ("/d/INSTR.2010-05-03T20:00:00.000.hdr", it->fileName());
  EXPECT_FALSE(it->isanExtension());
  EXPECT_EQ("SCIENCE", it->dpr_catg());
  EXPECT_EQ("OBJECT", it->dpr_type());
  EXPECT_EQ("IMAGE", it->dpr_tech());
  EXPECT_EQ("IMG", it->ins_mode());
  EXPECT_EQ("2010-05-03T19:59:00", it->tpl_start());
  EXPECT_EQ(3, it->tpl_nexp());
  EXPECT_EQ(2, it->tpl_expno());
  EXPECT_EQ("076.C-0123(B)", it->obs_prog_id());
  EXPECT_EQ(0, it->ext_id());
  ++it;
  EXPECT_TRUE(it->isanExtension());
  EXPECT_EQ(2, it->ext_id());
  EXPECT_EQ("/d/INSTR.2010-05-03T20:00:00.000.hdr[2]", it->fileName());
  EXPECT_EQ("SCIENCE", it->dpr_catg());
  EXPECT_EQ("2010-05-03T19:59:00", it->tpl_start());
  EXPECT_EQ(3, it->tpl_nexp());
  EXPECT_EQ(2, it->tpl_expno());

  // Missing cards give empty texts and 0.
  const FitsFrame bare(fits.path(), {"INSTR.2010-05-03T21:00:00.000", "CALIB", "", -1, -1, "", 0});
  const std::string b = FitsFrame::compressed(bare.headers()[0]);
  EXPECT_TRUE(Access::fetch(logic, b, 40 * static_cast<t_zel_ulong>(b.size()), "X", 0, "/d"));
  EXPECT_EQ(0, Access::list(logic).back().tpl_nexp());
  EXPECT_EQ(0, Access::list(logic).back().tpl_expno());
  EXPECT_EQ("", Access::list(logic).back().tpl_start());
  EXPECT_EQ("", Access::list(logic).back().obs_prog_id());
}

// A failed inflation makes fetch return false and writes each message to both standard error and
// the log. The first case has a 2880-byte header for a 100-byte buffer, which is zlib's error -5;
// the second has foreign bytes in front of the stream, which is -3.
TEST(CDCBusinessLogicTest, DecodingFailuresAddNoDescriptor) {
  DravelLogFile log;
  DravelEnvironment env;
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  log.take();
  const std::string header = std::string(2879, ' ') + "x";
  const std::string stored = FitsFrame::compressed(header);
  const struct {
    std::string stored;
    t_zel_ulong capacity;
    std::vector<std::string> errors;
  } cases[] = {
      {stored,
       100,
       {"zlib uncompress failed err=-5", "Z_BUF_ERROR, the size of the buffer shall be increased",
        "uncompress failed"}},
      {"corrupt" + stored,
       4000,
       {"zlib uncompress failed err=-3", "Z_DATA_ERROR", "uncompress failed"}},
  };
  for (const auto& c : cases) {
    CaptureStderr();
    EXPECT_FALSE(Access::fetch(logic, c.stored, c.capacity, "X", 0, "/d"));
    std::string expected;
    std::vector<std::string> logged;
    for (const std::string& e : c.errors) {
      expected += e + "\n";
      logged.push_back("ERROR " + e);
    }
    EXPECT_EQ(expected, GetCapturedStderr());
    EXPECT_EQ(logged, log.take());
  }
  // Text that is no header.
  const std::string junk = FitsFrame::compressed(std::string("\x01\x02", 2) + std::string(78, 'a'));
  CaptureStderr();
  EXPECT_TRUE(Access::fetch(logic, junk, 4000, "X", 0, "/d"));
  EXPECT_EQ("Error, header not fetched\n", GetCapturedStderr());
  EXPECT_TRUE(Access::list(logic).empty());
}

// The text is cut into pieces of 80 characters, one per line. 2880 characters give 36 lines, and
// one character more gives a short 37th line. Empty text still gives one empty line.
TEST(CDCBusinessLogicTest, HeaderFileLines) {
  testsupport::TempDir dir("dravelhdr");
  DravelEnvironment env;
  CDCBusinessLogic logic(env.conf(), "S", "u", "p");
  std::string card = std::string(79, 'c') + '\0';
  // 7 characters, a NUL and 72 more fill one card of 80. The NUL ends the line, so the z
  // characters are dropped, but the next card still starts at position 80.
  std::string nulInside = "KEY = 1" + std::string(1, '\0') + std::string(72, 'z');
  const struct {
    std::string text;
    size_t count;
    std::string last;
  } cases[] = {
      {std::string(2880, 'a'), 36, std::string(80, 'a')},
      {std::string(2881, 'a'), 37, "a"},
      {card, 1, std::string(79, 'c')},
      {nulInside + std::string(80, 'n'), 2, std::string(80, 'n')},
      {"", 1, ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    // The case's index names the file, which is how F1 and F3 are found again below.
    const std::string id = "F" + std::to_string(i++);
    Access::writeHeader(logic, id, dir.path(), c.text);
    const std::vector<std::string> got = lines(testsupport::readFile(dir.file(id + ".hdr")));
    ASSERT_EQ(c.count, got.size());
    EXPECT_EQ(c.last, got.back());
  }
  EXPECT_EQ("KEY = 1", lines(testsupport::readFile(dir.file("F3.hdr")))[0]);
  // Appended, never truncated.
  Access::writeHeader(logic, "F1", dir.path(), "b");
  // The 37 lines written earlier plus one for "b".
  EXPECT_EQ(38u, lines(testsupport::readFile(dir.file("F1.hdr"))).size());
  CaptureStderr();
  // The directory is missing, so the file can't be opened; the call reports it and returns.
  Access::writeHeader(logic, "F", dir.path() + "/none", "b");
  EXPECT_EQ("The file :" + dir.path() + "/none/F.hdr cannot be open in write mode\n",
            GetCapturedStderr());
}

// The names are compared as bytes and sorted downwards, so the later timestamp comes first. Of two
// names where one begins the other, the longer comes first, as .hdr0 before .hdr. The byte 0xc3
// must count as 195 and not as a negative char, which would put it last.
TEST(CDCBusinessLogicTest, FileNameOrderNewestFirst) {
  const char* names[] = {"/d/A.2010-05-03T22:00:00.000.hdr", "/d/A.2010-05-04T01:00:00.000.hdr",
                         "/d/A.2010-05-03T23:00:00.000.hdr", "/d/A.2010-05-03T23:00:00.000.hdr0",
                         "/d/\xc3.hdr"};
  t_header_descriptor_lst l;
  for (const char* n : names) {
    CDCHeaderDescriptor d;
    d.fileName(n);
    l.push_back(d);
  }
  l.sort(alphaNumOnFileNameSort);
  std::vector<std::string> got;
  for (const auto& d : l) got.push_back(d.fileName());
  EXPECT_EQ(
      (std::vector<std::string>{
          "/d/\xc3.hdr", "/d/A.2010-05-04T01:00:00.000.hdr", "/d/A.2010-05-03T23:00:00.000.hdr0",
          "/d/A.2010-05-03T23:00:00.000.hdr", "/d/A.2010-05-03T22:00:00.000.hdr"}),
      got);
}

}  // namespace
