// The server's client record and the evaluation of where-clauses over frame headers
// written with cfitsio.
#include <algorithm>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Files.h"
#include "QuzClient.h"
#include "QuzData.h"
#include "TempDir.h"
#include "merrowMessages.h"

namespace {

// The texts of libmerrow's reports and log messages while the object lives.
class MerrowCapture {
 public:
  // The handlers are plain function pointers without a place for an object, so the text is static
  // and shared. Clearing it here keeps an earlier capture's lines out. Captures must not overlap:
  // the end of one takes the handlers away from the other.
  MerrowCapture() {
    text().clear();
    set_error_handler(&append);
    set_log_message_handler(&append);
  }
  ~MerrowCapture() {
    set_error_handler(nullptr);
    set_log_message_handler(nullptr);
  }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
  static std::string& text() {
    static std::string captured;
    return captured;
  }

 private:
  static void append(const char* line) { text() += std::string(line) + "\n"; }
};

// A primary header with the keywords the clauses below look at.
std::string makeFrame(const std::string& path) {
  // cfitsio calls do nothing once status is nonzero, so the single check at the end covers the
  // whole chain.
  fitsfile* f = nullptr;
  int status = 0;
  // The leading "!" makes cfitsio replace an existing file instead of failing.
  fits_create_file(&f, ("!" + path).c_str(), &status);
  // No axes, so NAXIS is 0 and the clause NAXIS=3 is the one that never holds.
  fits_create_img(f, BYTE_IMG, 0, nullptr, &status);
  char flat[] = "FLAT", ngc[] = "NGC 253";
  // The clauses write this keyword as DPR.TYPE: without HIERARCH and ZEB, and with a dot for the
  // blank.
  fits_write_key(f, TSTRING, "HIERARCH ZEB DPR TYPE", flat, "", &status);
  fits_write_key(f, TSTRING, "OBJECT", ngc, "", &status);
  fits_write_key_fixflt(f, "EXPTIME", 2.5f, 1, "", &status);
  fits_write_key_fixflt(f, "OFFSET", -1.5f, 1, "", &status);
  fits_write_key_lng(f, "TEMP", -1, "", &status);
  fits_close_file(f, &status);
  EXPECT_EQ(0, status);
  return path;
}

// Only the where-clause matters to these tests; the other values are fillers. A null clause is
// allowed.
QuzClient clientWhere(const char* where) {
  return QuzClient("sub-a", "h", "u", "/d", SUBSCRIBER, 200, FITSFRAME, 0, where, 0, nullptr,
                   nullptr);
}

// expect is 1 when the clause holds, 0 when it does not and -1 when it cannot be evaluated.
struct ClauseCase {
  const char* where;
  int expect;
  const char* report;  // a text the log must hold, or null
};

// The X, Y, Z rows fix the precedence: & binds tighter than |. X|Y&Z is 1, but would be 0 if read
// from left to right as (X|Y)&Z, which the row with parentheses shows. The colon row, 0:0:1, gives
// 1, so a colon joins alternatives. A missing keyword satisfies only the "!" comparison.
TEST(QuzClientTest, CheckKeywordsTable) {
  testsupport::TempDir dir("quzclient");
  const std::string frame = makeFrame(dir / "frame.fits");
  // X and Y hold, Z does not.
  const ClauseCase cases[] = {
      {"DPR.TYPE='FLAT'", 1, nullptr},
      {"DPR.TYPE='BIAS'", 0, nullptr},
      {"OBJECT='NGC 253'", 1, nullptr},
      {"EXPTIME>1.5", 1, nullptr},
      {"EXPTIME>10.0", 0, nullptr},  // as text "2.5" would come after "10.0"
      {"EXPTIME>=2.5", 1, nullptr},
      {"TEMP=-1", 1, nullptr},
      {"OFFSET<-2", 1, nullptr},   // a sign makes it text: "-1.5" before "-2"
      {"TEMP>-2", 0, nullptr},     // a sign makes it text: "-1" before "-2"
      {"EXPTIME<10", 1, nullptr},  // digits only: integers, 2 below 10
      {"NOSUCH!X", 1, nullptr},
      {"NOSUCH=X", 0, nullptr},
      {"NOSUCH<X", 0, nullptr},
      {"EXPTIME>1.5|DPR.TYPE='FLAT'&NAXIS=3", 1, nullptr},
      {"NAXIS=3&DPR.TYPE='FLAT'|EXPTIME>1.5", 1, nullptr},
      {"(EXPTIME>1.5|DPR.TYPE='FLAT')&NAXIS=3", 0, nullptr},
      {"NAXIS=3:EXPTIME!=2.5:TEMP=-1", 1, nullptr},
      {"EXPTIME>1&(OBJECT)", -1, "Did not found any = ! < >  in OBJECT"},
      {"EXPTIME>1|(OBJECT)", -1, "Syntax error in where clause"},
      {"(EXPTIME>1", -1, "The number of parentheses doesn't match in (EXPTIME>1"},
  };
  // One view of the frame serves all rows, so an evaluation must leave it usable for the next.
  Mem header(frame.c_str(), Mem::FILE_DEFAULTS, 0);
  for (const ClauseCase& c : cases) {
    SCOPED_TRACE(c.where);
    // Made anew for every row, so a report from an earlier clause cannot satisfy this one.
    MerrowCapture log;
    EXPECT_EQ(c.expect, clientWhere(c.where).checkKeywords(header));
    if (c.report) {
      EXPECT_TRUE(log.has(c.report)) << MerrowCapture::text();
    }
  }
}

TEST(QuzClientTest, AStarClauseNeverOpensTheHeader) {
  testsupport::TempDir dir("quzclient");
  testsupport::writeFile(dir / "text", "not a FITS file");
  Mem notFits((dir / "text").c_str(), Mem::FILE_DEFAULTS, 0);
  // The content is no FITS file, so a result of 1 is possible only if the clause is settled before
  // the header is looked at.
  EXPECT_EQ(1, clientWhere(nullptr).checkKeywords(notFits));
  EXPECT_EQ(1, clientWhere("*").checkKeywords(notFits));
  MerrowCapture log;
  // A real clause needs the header. The failure is -1, distinct from the 0 of a clause that does
  // not hold.
  EXPECT_EQ(-1, clientWhere("EXPTIME>1").checkKeywords(notFits));
  EXPECT_TRUE(log.has("Error initializing FitsIO")) << MerrowCapture::text();
}

TEST(QuzClientTest, RecordLineIsWrittenAndReadBack) {
  // Has to exist before the client, as the constructor itself writes the log line checked next.
  MerrowCapture log;
  QuzClient c("quzSubscribe-h1-RAW", "h1", "arc", "/poll/dir", SLAVE, 400, ALLFILES, 2,
              "DPR.TYPE='FLAT'", 1, "2026-12-01", "2026-12-02T10:00:00");
  EXPECT_TRUE(log.has("Added the SLAVE quzSubscribe-h1-RAW to the client's list"))
      << MerrowCapture::text();
  // The status is not a constructor argument. It is set here so that the first field of the record
  // line differs from a fresh client's.
  c.status(3);
  std::ostringstream out;
  out << c;
  EXPECT_EQ(
      "3 400 4 3 2 h1 quzSubscribe-h1-RAW arc /poll/dir DPR.TYPE='FLAT' 1 2026-12-01 "
      "2026-12-02T10:00:00\n",
      out.str());
  // Two records in one stream show that a read stops at the end of its own line and leaves the
  // next one whole.
  std::istringstream in(out.str() + out.str());
  QuzClient* back = nullptr;
  in >> back;
  ASSERT_NE(nullptr, back);
  // The extraction allocates the client and the caller has to delete it.
  std::unique_ptr<QuzClient> owned(back);
  EXPECT_TRUE(*back == c);
  // Checked on its own because equality does not look at the status.
  EXPECT_EQ(3, back->status());
  EXPECT_EQ("/poll/dir", back->dir().str());
  EXPECT_EQ("2026-12-02T10:00:00", back->backto().str());
  QuzClient* second = nullptr;
  in >> second;
  ASSERT_NE(nullptr, second);
  delete second;
  QuzClient* none = nullptr;
  in >> none;
  // At the end of the stream the pointer stays null, which is how a reader knows there are no more
  // records.
  EXPECT_EQ(nullptr, none);
}

TEST(QuzClientTest, OrderEqualityAndTypeNames) {
  auto make = [](const char* name, int prio, const char* host = "h") {
    return QuzClient(name, host, "u", "/d", SUBSCRIBER, prio, FITSFRAME, 0, nullptr, 0, nullptr,
                     nullptr);
  };
  // The lower number sorts first and the name breaks ties: z at 100, then a and b at 200, then c
  // at 400, hence "zabc".
  std::vector<QuzClient> list = {make("b", 200), make("z", 100), make("a", 200), make("c", 400)};
  std::sort(list.begin(), list.end());
  std::string order;
  for (const QuzClient& c : list) order += c.name().str();
  EXPECT_EQ("zabc", order);
  EXPECT_TRUE(list[3] > list[0]);
  QuzClient other = make("a", 200, "otherhost");
  other.status(1);
  // After the sort, list[1] is the client a with 200. Name and priority agree, while host and
  // status were made to differ.
  EXPECT_TRUE(other == list[1]) << "status and host are not compared";
  EXPECT_FALSE(make("a", 300) == list[1]);
  const std::pair<int, const char*> names[] = {{SUBSCRIBER, "SUBSCRIBER"}, {SUPPLIER, "SUPPLIER"},
                                               {SLAVE, "SLAVE"},           {MONITOR, "MONITOR"},
                                               {QUZTASK, "unknown"},       {9, "unknown"}};
  // A type without a name of its own gives "unknown" and not null, so the result can be printed as
  // it is.
  for (const auto& n : names) {
    QuzClient c("x", "h", "u", "/d", n.first, 0, 1, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(n.second, c.typeString());
  }
}

}  // namespace
