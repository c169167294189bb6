/*
 * Checks the per-request counts against rows written straight into the test database. seed() fills
 * three requests whose sizes and statuses are chosen so that a wrongly included row changes the
 * answer. One test calls the counts before amInit, one runs a table of cases after it, and one
 * makes a query fail and then repeats it on the same connection.
 */
#include <functional>
#include <string>

#include "WembleTestBase.h"
#include "am.h"

namespace {

class WembleCounts : public WembleDb {
 protected:
  // The file sizes in request 42 that end up in the sums differ from one another, so a wrong total
  // points to the file that was added or lost.
  void seed() {
    // Request 42 (ARCH): a unit in every status; copies_written null on U002.
    const char* units[] = {"'U001', ' ', 0", "'U002', 'Q', null", "'U003', 'P', 0",
                           "'U004', 'W', 2", "'U005', 'C', 1",    "'U006', 'D', 1"};
    // Each text supplies the last three columns, so an unquoted null reaches the SQL as a real
    // null.
    for (const char* u : units) {
      run(std::string("insert into brel..media_units (media_request_id, media_unit_name, status, "
                      "copies_written) "
                      "values (42, ") +
          u + ")");
    }
    // file (also its id), unit (null: none), size, status
    const char* files[] = {"'a', null, 100, 'R'",    "'b', null, 200, 'R'",
                           "'c', 'U001', 400, 'R'",  "'d', 'U002', 800, 'R'",
                           "'e', 'U003', 1600, 'R'", "'f', null, 10, ' '",
                           "'g', null, 20, 'U'",     "'h', null, 40, 'E'",
                           "'i', 'U005', 80, 'D'",   "'j', null, 3000, 'S'"};
    for (const char* f : files) {
      // The text is cut at its first comma to fit the request id in. For "'a', null, 100, 'R'" the
      // part before it, 'a', serves as both file id and file name; skipping two characters, comma
      // and space, leaves null, 100, 'R' to follow 42. A name with a comma in it would break this.
      std::string v(f);
      run("insert into brel..media_files (file_id, filename, media_request_id, media_unit_name, "
          "filesize, status) "
          "values (" +
          v.substr(0, v.find(",")) + ", " + v.substr(0, v.find(",")) + ", 42, " +
          v.substr(v.find(",") + 2) + ")");
    }
    // Request 43 (USER): every file done. Request 44 (ARCH): nothing cleaned up.
    run("insert into brel..media_files (file_id, filename, media_request_id, filesize, status) "
        "values ('k', 'k', 43, 5, 'D')");
    // Request 44 gets no files, which makes it the empty case for the queueable amount too.
    run("insert into brel..media_units (media_request_id, media_unit_name, status) values (44, "
        "'V001', 'W')");
  }
};

// amInit must not be called here. The outputs start at values that show whether a refused call
// wrote to them.
TEST_F(WembleCounts, EveryCountAnswersMinusTenBeforeInit) {
  int n = 7;
  bool b = true;
  float f = 1;
  EXPECT_EQ(amNumOnUnit(db_, 42, "U001", &n), -10);
  EXPECT_EQ(amAmountOnUnit(db_, 42, "U001", &n), -10);
  EXPECT_EQ(amCleanedUp(db_, 42, "U001", &b), -10);
  EXPECT_EQ(amNumCleanupable(db_, 42, &n), -10);
  EXPECT_EQ(amNumCopiesWritten(db_, 42, "U001", &n), -10);
  EXPECT_EQ(amNumWriteable(db_, 42, &n), -10);
  EXPECT_EQ(amPrepared(db_, 42, "U001", &b), -10);
  EXPECT_EQ(amNumPreparable(db_, 42, &n), -10);
  EXPECT_EQ(amNotifiable(db_, 42, "ARCH", &b), -10);
  EXPECT_EQ(amAmountQueueable(db_, 42, &f), -10);
  EXPECT_EQ(amAmountRetrievable(db_, 42, &f), -10);
  // f is not checked along with these, because amAmountQueueable sets its output to 0 before it
  // queries.
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(b);
  EXPECT_NE(std::string(amMsg).find("Error: am library has not been initialized."),
            std::string::npos);
}

TEST_F(WembleCounts, CountsOverASeededRequest) {
  seed();
  ASSERT_EQ(amInit(), 0) << amMsg;
  // Holds every answer as a double, so int, bool and float counts fit in one table.
  struct Case {
    const char* what;
    std::function<int(double*)> count;
    double answer;
  };
  // Adapts a count with an int output to the table's signature. f is captured by copy because the
  // returned lambda outlives this call's parameter. The start value -1 is no expected answer, so
  // an output left unwritten shows up.
  auto number = [&](auto f) {
    return [f](double* out) {
      int n = -1;
      int rc = f(&n);
      *out = n;
      return rc;
    };
  };
  // The same for a bool output, with true as 1 and false as 0.
  auto flag = [&](auto f) {
    return [f](double* out) {
      bool b = false;
      int rc = f(&b);
      *out = b ? 1 : 0;
      return rc;
    };
  };
  // The same for a float output.
  auto amount = [&](auto f) {
    return [f](double* out) {
      float v = -1;
      int rc = f(&v);
      *out = v;
      return rc;
    };
  };
  DBPROCESS* db = db_;
  // The retrievable amount is f, g and h: 10 + 20 + 40 = 70, without the suspended j of 3000. The
  // two zero answers for copies come by different ways: U002 has a null column, U999 has no row.
  const Case cases[] = {
      {"files on U001", number([&](int* n) { return amNumOnUnit(db, 42, "U001", n); }), 1},
      {"files on an empty unit", number([&](int* n) { return amNumOnUnit(db, 42, "U004", n); }), 0},
      {"amount on U003", number([&](int* n) { return amAmountOnUnit(db, 42, "U003", n); }), 1600},
      {"amount on an empty unit", number([&](int* n) { return amAmountOnUnit(db, 42, "U004", n); }),
       0},
      {"U005 cleaned up", flag([&](bool* b) { return amCleanedUp(db, 42, "U005", b); }), 1},
      {"U006 ('D') not cleaned up", flag([&](bool* b) { return amCleanedUp(db, 42, "U006", b); }),
       0},
      {"a missing unit not cleaned up",
       flag([&](bool* b) { return amCleanedUp(db, 42, "U999", b); }), 0},
      {"cleanupable", number([&](int* n) { return amNumCleanupable(db, 42, n); }), 1},
      {"copies of U004", number([&](int* n) { return amNumCopiesWritten(db, 42, "U004", n); }), 2},
      {"copies null", number([&](int* n) { return amNumCopiesWritten(db, 42, "U002", n); }), 0},
      {"copies of a missing unit",
       number([&](int* n) { return amNumCopiesWritten(db, 42, "U999", n); }), 0},
      {"writeable", number([&](int* n) { return amNumWriteable(db, 42, n); }), 1},
      {"U003 prepared", flag([&](bool* b) { return amPrepared(db, 42, "U003", b); }), 1},
      {"U004 (written) prepared", flag([&](bool* b) { return amPrepared(db, 42, "U004", b); }), 1},
      {"U002 not prepared", flag([&](bool* b) { return amPrepared(db, 42, "U002", b); }), 0},
      {"preparable", number([&](int* n) { return amNumPreparable(db, 42, n); }), 1},
      {"ARCH with a 'C' unit", flag([&](bool* b) { return amNotifiable(db, 42, "ARCH", b); }), 1},
      {"USER with files to do", flag([&](bool* b) { return amNotifiable(db, 42, "USER", b); }), 0},
      {"USER all done", flag([&](bool* b) { return amNotifiable(db, 43, "USER", b); }), 1},
      {"ARCH without 'C'", flag([&](bool* b) { return amNotifiable(db, 44, "ARCH", b); }), 0},
      // 'R' without unit (100 + 200) and 'R' in the unit being built (400), not in 'Q' or 'P'.
      {"queueable", amount([&](float* v) { return amAmountQueueable(db, 42, v); }), 700},
      {"nothing queueable", amount([&](float* v) { return amAmountQueueable(db, 44, v); }), 0},
      {"retrievable", amount([&](float* v) { return amAmountRetrievable(db, 42, v); }), 70},
      {"nothing retrievable", amount([&](float* v) { return amAmountRetrievable(db, 43, v); }), 0},
  };
  for (const Case& c : cases) {
    double answer = -99;
    EXPECT_EQ(c.count(&answer), 0) << c.what << ": " << amMsg;
    // Exact comparison works because the totals are small whole numbers, which a float holds
    // without rounding.
    EXPECT_EQ(answer, c.answer) << c.what;
  }
  // A type that is neither "ARCH" nor "USER" is refused even when the library is initialized.
  bool b = true;
  EXPECT_EQ(amNotifiable(db_, 42, "TAPE", &b), -3);
}

TEST_F(WembleCounts, ADatabaseFailureIsMinusThreeWithTheServersText) {
  seed();
  ASSERT_EQ(amInit(), 0) << amMsg;
  // amInit leaves its own message behind; without this the searches below would not be limited to
  // the failure's text.
  msg_clear(amMsg);
  server_->failNext("media_units", 1205, 13);
  int n = 5;
  EXPECT_EQ(amNumPreparable(db_, 42, &n), -3);
  // count() writes its output after success alone, so the old value survives.
  EXPECT_EQ(n, 5);
  EXPECT_NE(std::string(amMsg).find("Error: SYBASE db library reports an error."),
            std::string::npos)
      << amMsg;
  // The server's number reaches amMsg through db_msg, which is appended to the library's own text.
  EXPECT_NE(std::string(amMsg).find("1205"), std::string::npos) << amMsg;
  // The connection goes on serving.
  EXPECT_EQ(amNumPreparable(db_, 42, &n), 0);
  // U002 is the one unit of request 42 in status 'Q'.
  EXPECT_EQ(n, 1);
}

}  // namespace
