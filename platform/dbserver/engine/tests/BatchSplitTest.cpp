// Statement boundaries in a batch without separators.
#include "EngineFixture.h"
#include "StatementSplitter.h"
#include "Tokenizer.h"

namespace dbs {

TEST(StatementSplitter, FindsBoundariesByKeyword) {
  // The same keyword can continue a statement or start one. A select after "insert t" feeds the
  // insert, but after a values list it begins the next statement; the first set after "update t"
  // belongs to the update, the second does not. A select in parentheses, after union or after else
  // stays inside its statement.
  struct Case {
    const char* batch;
    std::vector<std::string> statements;
  } cases[] = {
      {"select @@spid use obs", {"select @@spid", "use obs"}},
      {"set rowcount 1 select * from t", {"set rowcount 1", "select * from t"}},
      {"select 1 insert t values (1) select 2", {"select 1", "insert t values (1)", "select 2"}},
      {"insert t select a from u where b in (select c from v) select 3",
       {"insert t select a from u where b in (select c from v)", "select 3"}},
      {"insert t (a, b) values (1, 2) select 4", {"insert t (a, b) values (1, 2)", "select 4"}},
      {"update t set a = 1 set rowcount 0", {"update t set a = 1", "set rowcount 0"}},
      {"select a from t union all select b from u select 5",
       {"select a from t union all select b from u", "select 5"}},
      {"begin Tran A1 insert t values (1) commit A2",
       {"begin Tran A1", "insert t values (1)", "commit A2"}},
      {"begin tran select 1 commit", {"begin tran", "select 1", "commit"}},
      {"rollback work select 1", {"rollback work", "select 1"}},
      {"select 'select '' insert' insert t values ('use x')",
       {"select 'select '' insert'", "insert t values ('use x')"}},
      {"select case when a = 1 then 2 else 3 end from t delete t",
       {"select case when a = 1 then 2 else 3 end from t", "delete t"}},
      {"if exists (select 1 from t) drop table t select 1",
       {"if exists (select 1 from t) drop table t", "select 1"}},
      {"if 1 = 1 select 1 else select 2 select 3", {"if 1 = 1 select 1 else select 2", "select 3"}},
      {"grant select, insert on t to public select 1",
       {"grant select, insert on t to public", "select 1"}},
      {"select 1; select 2", {"select 1", "select 2"}},
      {"-- a comment with select\nselect /* insert */ 1", {"select /* insert */ 1"}},
      {"exec sp_get_key 'REQNUM', 0 select 1", {"exec sp_get_key 'REQNUM', 0", "select 1"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Tokens t = Tokenizer::tokenize(c.batch, false);
    std::vector<std::string> got;
    for (const auto& r : StatementSplitter(t).split())
      got.push_back(StatementSplitter::sourceText(c.batch, t, r.begin, r.end));
    EXPECT_EQ(got, c.statements) << c.batch;
  }
}

TEST_F(EngineTest, EveryStatementOfABatchGivesOneResult) {
  ok("create table t (a int not null)");
  BatchResult b =
      run("insert t values (1) select a from t\nupdate t set a = 2 delete t where a = 5 set "
          "nocount off "
          "select @@spid use master begin tran commit");
  // In order: insert, select, update, delete, set, select @@spid, use, begin tran and commit,
  // which take the indexes 0 to 8.
  ASSERT_EQ(b.statements.size(), 9u);
  EXPECT_TRUE(b.statements[0].countValid);
  EXPECT_EQ(b.statements[0].count, 1);
  EXPECT_TRUE(b.statements[1].hasRows);
  // A select counts the rows it sends, here the one row just inserted.
  EXPECT_EQ(b.statements[1].count, 1);
  EXPECT_EQ(b.statements[2].count, 1);
  // The delete matches nothing, since the only row now holds 2. Its count is a valid 0, which a
  // client can tell from having no count at all.
  EXPECT_TRUE(b.statements[3].countValid);
  EXPECT_EQ(b.statements[3].count, 0);
  // Index 5 is left out because select @@spid does return a row.
  for (size_t i : {4u, 6u, 7u, 8u}) {
    EXPECT_FALSE(b.statements[i].countValid) << i;
    EXPECT_FALSE(b.statements[i].hasRows) << i;
  }
  // The use statement reports the database it switched to in its own result.
  EXPECT_EQ(b.statements[6].newDatabase, std::optional<std::string>("master"));
}

TEST_F(EngineTest, AFailingStatementDoesNotStopTheBatch) {
  BatchResult b = run("select 1 select * from nothere select 2");
  ASSERT_EQ(b.statements.size(), 3u);
  EXPECT_FALSE(b.statements[0].failed);
  EXPECT_TRUE(b.statements[1].failed);
  // In T-SQL a severity of 10 or less is informational, so an error has to be above it.
  EXPECT_GT(b.statements[1].messages.at(0).severity, 10);
  EXPECT_FALSE(b.statements[2].failed);
  EXPECT_EQ(valueText(b.statements[2].rows.at(0).at(0)), "2");
}

TEST_F(EngineTest, NocountDropsTheCounts) {
  ok("create table t (a int not null)");
  BatchResult b =
      run("set nocount on insert t values (1) select a from t set nocount off insert t values (2)");
  // Results 0 and 3 are the set statements. The insert and the select between them lose their
  // counts, and the insert at index 4 has one again.
  ASSERT_EQ(b.statements.size(), 5u);
  EXPECT_FALSE(b.statements[1].countValid);
  EXPECT_FALSE(b.statements[2].countValid);
  EXPECT_TRUE(b.statements[4].countValid);
}

TEST_F(EngineTest, ManyStatementsAreCheap) {
  // The stand-in must never be what makes a test slow: 20,000 round trips here take
  // a small fraction of a second. No timing is asserted; the loop must just work.
  for (int i = 0; i < 20000; ++i) {
    BatchResult b = run("select 1");
    ASSERT_EQ(b.statements.size(), 1u);
  }
}

}  // namespace dbs
