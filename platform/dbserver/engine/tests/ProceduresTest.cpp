// Built-in procedures, sysprocesses, schema files and the test hooks.
#include <fstream>
#include <set>
#include <thread>

#include "EngineFixture.h"

namespace dbs {

// Runs the built-in procedures and checks what they leave in results, system tables, the data
// directory and the journal. Most tests go through the fixture's session and open further ones
// where behaviour across sessions matters, such as key allocation, the process list and injected
// faults. Keys belong to a database, while an injected fault is shared by the whole engine. The
// restart test replaces the fixture's own engine and session on the same directory.
TEST_F(EngineTest, GetKeyHandsOutSuccessiveValues) {
  ok("create database archive");
  StatementResult r = ok("exec archive..sp_get_key 'REQNUM', 0");
  EXPECT_TRUE(r.isProcedure);
  EXPECT_EQ(r.returnStatus, 0);
  ASSERT_EQ(r.columns.size(), 1u);
  EXPECT_EQ(r.columns[0].type, WireType::Int4);
  EXPECT_EQ(valueText(r.rows.at(0).at(0)), "1");
  // A second argument of 0 still moves the key on by one, from 1 to 2. The archive.. prefix
  // selects that database's keys although the session is in master.
  EXPECT_EQ(one("exec archive..sp_get_key 'REQNUM', 0"), "2");
  EXPECT_EQ(one("execute sp_get_key 'OTHER', 0"), "1");
  EXPECT_EQ(one("sp_get_key 'REQNUM', 10"), "1");   // another database: its own keys
  EXPECT_EQ(one("sp_get_key 'REQNUM', 10"), "11");  // a block of ten was reserved
}

TEST_F(EngineTest, GetKeyIsAtomicAcrossSessions) {
  const int threads = 8, calls = 40;
  // Sized before the threads start, and each thread appends only to its own element, so no lock is
  // needed. The main thread reads it after the joins.
  std::vector<std::vector<int64_t>> got(threads);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    // The index i is captured by value because the loop goes on changing it. The rest is captured
    // by reference and outlives the threads, which are joined below.
    pool.emplace_back([&, i] {
      auto s = open();
      for (int k = 0; k < calls; ++k) {
        BatchResult b = s->execute("exec sp_get_key 'SEQ', 1");
        // A failed call adds no value, so it shows up below as a set that is too small.
        if (b.statements.size() == 1 && !b.statements[0].failed)
          got[i].push_back(std::get<int64_t>(b.statements[0].rows.at(0).at(0)));
      }
    });
  }
  for (auto& t : pool) t.join();
  std::set<int64_t> all;
  for (const auto& v : got)
    for (int64_t x : v) all.insert(x);
  // A key handed out twice would collapse in the set. With 8 * 40 = 320 distinct values, a
  // smallest of 1 and a largest of 320, there is neither a duplicate nor a gap.
  EXPECT_EQ(all.size(), static_cast<size_t>(threads * calls));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), threads * calls);
}

TEST_F(EngineTest, SpTablesFindsATableOfTheCurrentDatabase) {
  loadSchema("logs",
             "create table log_messages (logdt datetime not null, logmsg varchar(255) null)\ngo\n");
  // The session is opened in logs because the table qualifier has to name the current database.
  // The same call with 'master' fails at the end of this test.
  auto s = open("logger", "logs");
  StatementResult r =
      ok("exec sp_tables @table_name = 'log_messages', @table_qualifier = 'logs'", s.get());
  EXPECT_TRUE(r.isProcedure);
  std::vector<std::string> names;
  for (const auto& c : r.columns) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME",
                                             "TABLE_TYPE", "REMARKS"}));
  EXPECT_EQ(rows("exec sp_tables @table_name = 'log_messages', @table_qualifier = 'logs'", s.get()),
            (std::vector<std::string>{"logs\tdbo\tlog_messages\tTABLE\tNULL"}));
  EXPECT_TRUE(
      rows("sp_tables @table_name = 'LOG_MESSAGES'", s.get()).empty());  // names are case-sensitive
  // The name is matched as a pattern, so 'log%' finds log_messages.
  EXPECT_EQ(rows("sp_tables 'log%'", s.get()).size(), 1u);
  BatchResult other =
      run("exec sp_tables @table_name = 'log_messages', @table_qualifier = 'master'", s.get());
  EXPECT_TRUE(other.statements.at(0).failed);
  EXPECT_EQ(other.statements[0].messages.at(0).number, 18039);
}

TEST_F(EngineTest, SysprocessesHasARowPerLiveSession) {
  const std::string count =
      "select count(*) from master..sysprocesses where program_name = 'Tesbrin'";
  // The fixture's own session runs under the program name "test", so it is not counted here.
  EXPECT_EQ(one(count), "0");
  auto a = open("Tesbrin");
  auto b = open("Tesbrin");
  EXPECT_EQ(one(count), "2");
  EXPECT_NE(a->spid(), b->spid());
  // hostname and hostprocess are char(30): blank-padded.
  EXPECT_EQ(one("select loginame, rtrim(hostname), rtrim(hostprocess) from master..sysprocesses "
                "where spid = " +
                std::to_string(a->spid())),
            "tester\ttesthost\t4711");
  // Destroying a session object removes its row, which takes the count from 2 to 1.
  b.reset();
  EXPECT_EQ(one(count), "1");
  StatementResult who = ok("sp_who");
  EXPECT_EQ(who.rows.size(), 2u);  // this session and a
}

TEST_F(EngineTest, SchemaFilesCreateTheirDatabase) {
  loadSchema("archive",
             "create table rt_requests (reqnum varchar(20) not null,\n  status char(1) null)\ngo\n"
             "create unique index rt_requests_idx on rt_requests (reqnum)\nGO\n"
             "insert rt_requests values ('R1', 'P')\n");
  EXPECT_TRUE(engine_->hasDatabase("archive"));
  EXPECT_EQ(one("select status from archive..rt_requests"), "P");
  EXPECT_EQ(one("select name from master..sysdatabases where name = 'archive'"), "archive");
  ok("exec sp_get_key 'K', 0");
  // The session is released before its engine is replaced, the same order TearDown keeps.
  session_.reset();
  engine_ = Engine::open(dir_);  // a restart keeps databases, rows and keys
  session_ = open();
  EXPECT_TRUE(engine_->hasDatabase("archive"));
  EXPECT_EQ(one("select reqnum from archive..rt_requests"), "R1");
  // The key gave 1 before the restart, so 2 shows that the counter was read back from the data
  // directory.
  EXPECT_EQ(one("exec sp_get_key 'K', 0"), "2");
  EXPECT_THROW(
      loadSchema("broken",
                 "create table ok1 (a int not null)\ngo\ncreate table bad (a int not null,)\ngo\n"),
      std::runtime_error);
  try {
    loadSchema("broken2", "select * from nothere\n");
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("broken2.sql"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("select * from nothere"), std::string::npos);
  }
}

TEST_F(EngineTest, InjectedFaultsHitTheNextMatchingStatementOfAnySession) {
  // Without the hooks sp_dbs_fail is answered as an unknown procedure, message 2812, as the error
  // tests expect.
  engine_->enableTestHooks(true);
  ok("create table t (a int not null)");
  // The arguments are the statement text to match, then the message number and severity to fail
  // with.
  ok("sp_dbs_fail 'insert t', 2601, 14");
  auto other = open();
  // The fault set in the fixture's session strikes in this one. It passes over the select, is used
  // up by the first insert, and the batch carries on with the second.
  BatchResult b = run("select 1 insert t values (1) insert t values (2)", other.get());
  ASSERT_EQ(b.statements.size(), 3u);
  EXPECT_FALSE(b.statements[0].failed);
  EXPECT_TRUE(b.statements[1].failed);
  EXPECT_EQ(b.statements[1].messages.at(0).number, 2601);
  EXPECT_EQ(b.statements[1].messages.at(0).severity, 14);
  EXPECT_FALSE(b.statements[2].failed);
  EXPECT_EQ(one("select a from t"), "2");  // the failed one never ran
}

TEST_F(EngineTest, KillCallsTheHandler) {
  // The kill procedure works with the hooks switched off, unlike sp_dbs_fail.
  engine_->enableTestHooks(false);
  int killed = 0;
  engine_->setKillHandler([&](int spid) {
    killed = spid;
    return true;
  });
  // The number reaches the handler as the spid. The handler returns true, and the procedure
  // reports status 0.
  StatementResult r = ok("exec sp_dbs_kill 42");
  EXPECT_TRUE(r.isProcedure);
  EXPECT_EQ(r.returnStatus, 0);
  EXPECT_EQ(killed, 42);
}

TEST_F(EngineTest, JournalHasEveryBatchAndTheSqlItBecame) {
  engine_->enableTestHooks(true);
  auto s = open();
  // The batch holds a real newline, a real tab and one backslash. The journal writes each as a
  // two-character escape, so an entry stays on one line and its tabs only separate fields.
  run("select 1\n\tselect 'a\\b'", s.get());
  // The file is read while the engine is still open, so the entries must have reached it by the
  // time the batch returns.
  std::ifstream in(dir_ + "/journal.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string spid = std::to_string(s->spid());
  std::vector<std::string> expected = {spid + "\tbatch\tselect 1\\n\\tselect 'a\\\\b'",
                                       spid + "\tsql\tSELECT 1 AS \"\"",
                                       spid + "\tsql\tSELECT 'a\\\\b' AS \"\""};
  // Compares the whole journal: one batch line, then one sql line per statement in order. An entry
  // from any other session would break the match.
  EXPECT_EQ(lines, expected);
}

}  // namespace dbs
