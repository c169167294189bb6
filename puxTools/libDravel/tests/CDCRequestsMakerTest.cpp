// The observing-mode statement: its text, its log record, the identifier split, and
// the statement run on the stand-in server against a seeded schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CDCRequestsMaker.h"
#include "DbServer.h"
#include "DravelLogFile.h"

// Forwards to the two helper methods for splitting identifiers. It stands outside the unnamed
// namespace so that code in another file can name it, as a friend declaration has to.
struct CDCRequestsMakerTestAccess {
  static void fetchIDs(const CDCRequestsMaker& m, const std::string& id, std::string& obs,
                       std::string& run) {
    m.fetchIDs(id, obs, run);
  }
  // The vector must already hold four elements, in the order period, panel, number, run; the
  // indexes are not checked.
  static void decomposition(const CDCRequestsMaker& m, const std::string& id,
                            std::vector<std::string>& parts) {
    m.decomposition(id, parts[0], parts[1], parts[2], parts[3]);
  }
};

namespace {

const std::string SELECT =
    "select osched.obs_mode from trosk70..sched_rep osched where osched.progid like ";

// Each id is placed between percent signs, so it matches anywhere in the column. An empty
// programme id gives '%%', which matches any text, while an empty technical id drops the second
// condition altogether. Quotes are doubled, so t' becomes '%t''%' and cannot end the literal
// early.
TEST(CDCRequestsMakerTest, StatementText) {
  const struct {
    std::string id, tech, query;
  } cases[] = {
      {"076.C-0123(B)", "60.A-9800(A)",
       SELECT + "'%076.C-0123(B)%' and osched.progid not like '%60.A-9800(A)%'"},
      {"", "60.A-9800(A)", SELECT + "'%%' and osched.progid not like '%60.A-9800(A)%'"},
      {"076.C-0123(B)", "", SELECT + "'%076.C-0123(B)%'"},
      {"", "", SELECT + "'%%'"},
      {"x' or 1=1 --", "t'", SELECT + "'%x'' or 1=1 --%' and osched.progid not like '%t''%'"},
  };
  DravelLogFile log;
  CDCRequestsMaker maker;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " / " + c.tech);
    // Filled beforehand to show that the call replaces the text and does not append to it.
    std::string query = "earlier text";
    maker(c.id, c.tech, query);
    EXPECT_EQ(c.query, query);
    // Exactly one record per call, with the statement between colons.
    EXPECT_EQ(std::vector<std::string>{"DEBUG query=:" + c.query + ":"}, log.take());
  }
  CZelUtilsLogs::zel_log4cp_set_log_level(ZEL_INFO_LOG_LEVEL);
  std::string query;
  maker("076.C-0123(B)", "", query);
  EXPECT_TRUE(log.take().empty());
}

TEST(CDCRequestsMakerTest, IdentifierSplitAndDerivedIds) {
  const struct {
    std::string id;
    std::vector<std::string> parts;  // period, panel, number, run; "kept" when no split
    std::string obs, run;
  } cases[] = {
      {"076.C-0123(B)", {"076", "C", "0123", "B"}, "7601230", "76012301"},
      {"101.A-0001(A)", {"101", "A", "0001", "A"}, "0100010", "01000100"},
      {"12.Z-9999(I)", {"12", "Z", "9999", "I"}, "299990", "2999908"},
      {"60.A-9800(C)", {"60", "A", "9800", "C"}, "6098000", "60980002"},
      {"076xC-0123(B)", {"076", "C", "0123", "B"}, "7601230", "76012301"},
      {"prog 081.D-0123(A) x", {"081", "D", "0123", "A"}, "8101230", "81012300"},
      {"076.C-0123(J)", {"kept", "kept", "kept", "kept"}, "", ""},
      {"76C0123B", {"kept", "kept", "kept", "kept"}, "", ""},
      {"076.c-0123(B)", {"kept", "kept", "kept", "kept"}, "", ""},
      {"", {"kept", "kept", "kept", "kept"}, "", ""},
  };
  CDCRequestsMaker maker;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Marks the outputs, so that a failed split can be seen to leave them untouched.
    std::vector<std::string> parts(4, "kept");
    CDCRequestsMakerTestAccess::decomposition(maker, c.id, parts);
    EXPECT_EQ(c.parts, parts);
    // Here a failed split does change the outputs: both ids come back empty and the old text is
    // gone.
    std::string obs = "old", run = "old";
    CDCRequestsMakerTestAccess::fetchIDs(maker, c.id, obs, run);
    EXPECT_EQ(c.obs, obs);
    EXPECT_EQ(c.run, run);
  }
}

// The statement has no order by clause, so the server may return rows in any order. Taking the
// rows by value allows sorting a temporary result directly.
std::vector<std::string> sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(CDCRequestsMakerTest, RunOnTheSchedule) {
  testsupport::DbServer::Options options;
  options.schemaFiles = {std::string(ZEL_SOURCE_DIR) + "/db/trosk70.sql"};
  testsupport::DbServer db(options);
  // The fourth row contains both identifiers. A search for 076.C-0123(B) finds it, but the
  // technical id excludes it again, so mode x shows up only when that id is empty. The doubled
  // quote in the last row stores O'Brien.
  db.query(
      "insert into trosk70..sched_rep values ('076.C-0123(B)', 's')\n"
      "insert into trosk70..sched_rep values ('076.C-0123(A)', 'v')\n"
      "insert into trosk70..sched_rep values ('60.A-9800(A)', 't')\n"
      "insert into trosk70..sched_rep values ('60.A-9800(A) 076.C-0123(B)', 'x')\n"
      "insert into trosk70..sched_rep values ('O''Brien', 'q')");
  const struct {
    std::string id, tech;
    std::vector<std::string> modes;
  } cases[] = {
      {"076.C-0123(B)", "60.A-9800(A)", {"s"}},
      {"076.C-0123", "60.A-9800(A)", {"s", "v"}},
      {"", "60.A-9800(A)", {"q", "s", "v"}},
      {"076.C-0123(B)", "", {"s", "x"}},  // an empty technical id excludes nothing
      {"", "", {"q", "s", "t", "v", "x"}},
      {"O'Brien", "60.A-9800(A)", {"q"}},
      {"081.D-0123(A)", "60.A-9800(A)", {}},
  };
  CDCRequestsMaker maker;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " / " + c.tech);
    std::string query;
    maker(c.id, c.tech, query);
    EXPECT_EQ(c.modes, sorted(db.query(query)));
    bool sent = false;
    // Looks for the statement in the server's journal, to prove that it arrived unchanged as one
    // batch.
    for (const testsupport::JournalEntry& e : db.journal()) {
      if (e.kind == "batch" && e.text == query) sent = true;
    }
    EXPECT_TRUE(sent) << query;
  }
}

}  // namespace
