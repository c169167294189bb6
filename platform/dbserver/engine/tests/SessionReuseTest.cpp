// A session that follows another on the same SQLite connection (kept idle between
// them) starts as on a fresh one.
#include <sqlite3.h>

#include "EngineFixture.h"
#include "IdleConnections.h"

namespace dbs {

class SessionReuseTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    loadSchema("obs", "create table files (k int not null, d datetime null)\ngo\n");
    ok("insert obs..files values (1, '2009-03-02')");
    ok("insert obs..files values (2, '2009-03-03')");
  }
};

TEST_F(SessionReuseTest, NothingOfTheSessionBeforeRemains) {
  // Every session in turn leaves behind all it can, on a connection the next one
  // takes over (the one idle connection here).
  for (int round = 0; round < 3; ++round) {
    auto s = open("first", "obs");
    EXPECT_EQ(one("select db_name()", s.get()), "obs") << round;
    EXPECT_EQ(one("select @@trancount", s.get()), "0") << round;
    EXPECT_EQ(one("select count(*) from files", s.get()), "2") << round;
    EXPECT_EQ(error("select * from #t", nullptr, s.get()), 208) << round;
    EXPECT_EQ(one("select convert(varchar(10), d, 111) from files where d = '03/02/2009'", s.get()),
              "2009/03/02")
        << round;
    ok("create table #t (k int not null, constraint t_pk primary key (k))", s.get());
    ok("create table #u (k int)", s.get());
    ok("insert #t values (1)", s.get());
    ok("use master", s.get());
    ok("set rowcount 1", s.get());
    ok("set dateformat dmy", s.get());
    ok("begin tran", s.get());
    ok("insert obs..files values (3, null)", s.get());
    s.reset();  // ends with its transaction open
  }
  EXPECT_EQ(one("select count(*) from obs..files"), "2");
}

// Opens a connection to a scratch file, as the engine does.
DbPtr scratchConnection(const std::string& path) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  DbPtr db(raw);
  sqliteExec(db.get(), "CREATE TABLE IF NOT EXISTS t (k int)");
  return db;
}

TEST_F(SessionReuseTest, OnlyAConnectionInTheStateOfAFreshOneIsKept) {
  const std::string path = dir_ + "/scratch.db";
  struct Case {
    const char* what;
    const char* sql;  // run on the connection before it is given back
    bool keepsStatement;
    bool kept;
  } cases[] = {
      {"fresh", "", false, true},
      {"temporary tables and their indexes are dropped",
       "CREATE TEMP TABLE a (k int); CREATE INDEX temp.a_k ON a (k); CREATE TEMP TABLE b (k int)",
       false, true},
      {"open transaction", "BEGIN; INSERT INTO t VALUES (1)", false, false},
      {"temporary view", "CREATE TEMP VIEW v AS SELECT 1", false, false},
      {"statement not finalised", "", true, false},
  };
  for (const auto& c : cases) {
    IdleConnections idle;
    DbPtr db = scratchConnection(path);
    sqlite3* raw = db.get();
    if (*c.sql) sqliteExec(raw, c.sql);
    StmtPtr held = c.keepsStatement ? sqlitePrepare(raw, "SELECT 1") : StmtPtr();
    if (held) {
      // The statement outlives the connection's return; the connection is closed
      // when the statement goes.
      idle.give(std::move(db));
      EXPECT_EQ(idle.take(), nullptr) << c.what;
      held.reset();
      continue;
    }
    idle.give(std::move(db));
    DbPtr back = idle.take();
    EXPECT_EQ(back != nullptr, c.kept) << c.what;
    if (!back) continue;
    EXPECT_EQ(back.get(), raw) << c.what;
    StmtPtr q = sqlitePrepare(back.get(), "SELECT count(*) FROM sqlite_temp_schema");
    ASSERT_EQ(sqlite3_step(q.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q.get(), 0), 0) << c.what;
    EXPECT_EQ(idle.take(), nullptr) << c.what;
  }
}

TEST_F(SessionReuseTest, NoMoreThanItsCapacityIsKept) {
  IdleConnections idle;
  for (size_t i = 0; i < IdleConnections::CAPACITY + 2; ++i)
    idle.give(scratchConnection(dir_ + "/scratch.db"));
  for (size_t i = 0; i < IdleConnections::CAPACITY; ++i) EXPECT_NE(idle.take(), nullptr);
  EXPECT_EQ(idle.take(), nullptr);
}

}  // namespace dbs
