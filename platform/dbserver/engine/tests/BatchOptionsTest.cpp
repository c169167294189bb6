// Options that change how the rest of a batch runs: set fmtonly, and a refused
// option ending its batch.
#include "EngineFixture.h"

namespace dbs {

class BatchOptionsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    loadSchema("obs",
               "create table t (k int not null, name varchar(12) null, at datetime null)\ngo\n");
    ok("use obs");
    ok("insert t values (1, 'one', '2009-03-02')");
    ok("insert t values (2, 'two', null)");
  }
};

TEST_F(BatchOptionsTest, FmtonlyDescribesTheColumnsAndSendsNoRows) {
  // With a limit of 1, count(*) below still sees both rows: the limit applies to the rows a select
  // sends, not to those it reads.
  ok("set rowcount 1");
  BatchResult b = run("set fmtonly on select * from t set fmtonly off select count(*) from t");
  // One result each for set, select, set and select, so index 1 is the described select and index
  // 3 the count.
  ASSERT_EQ(b.statements.size(), 4u);
  const StatementResult& described = b.statements[1];
  EXPECT_FALSE(described.failed);
  EXPECT_TRUE(described.hasRows);
  EXPECT_TRUE(described.rows.empty());
  ASSERT_EQ(described.columns.size(), 3u);
  EXPECT_EQ(described.columns[0].name, "k");
  EXPECT_EQ(described.columns[0].type, WireType::Int4);
  EXPECT_EQ(described.columns[1].type, WireType::VarChar);
  EXPECT_EQ(described.columns[1].size, 12u);
  EXPECT_EQ(described.columns[2].type, WireType::DateTime);
  EXPECT_EQ(valueText(b.statements[3].rows.at(0).at(0)), "2");
  ok("set rowcount 0");
  // Union merges the keys found on both sides, so two rows also show that the limit of 1 is gone.
  EXPECT_EQ(rows("select k from t union select k from t").size(), 2u);
}

TEST_F(BatchOptionsTest, FmtonlyNeverChangesData) {
  ok("set fmtonly on");
  for (const char* sql : {"delete t", "insert t values (3, 'x', null)", "update t set k = 9",
                          "drop table t", "truncate table t", "sp_get_key 'K', 1"})
    EXPECT_EQ(error(sql), 7000) << sql;
  ok("set fmtonly off");
  // A delete, a truncate or the update to 9 would lower this count, and a drop would make the
  // select fail.
  EXPECT_EQ(one("select count(*) from t where k < 3"), "2");
}

TEST_F(BatchOptionsTest, ARefusedSetOptionEndsItsBatch) {
  struct Case {
    const char* batch;
    size_t statements;  // results up to and including the refused option
  } cases[] = {
      {"set ansinull on delete t", 1},
      {"select 1 set chained on delete t", 2},
      {"set nocount on set frobnicate 1 delete t", 2},
      {"begin set parseonly on delete t end", 1},
      {"if 1 = 1 set noexec on delete t", 1},
  };
  for (const auto& c : cases) {
    BatchResult b = run(c.batch);
    // The count shows that nothing after the refused option ran; it must also hold before back()
    // is used, which needs a non-empty vector.
    ASSERT_EQ(b.statements.size(), c.statements) << c.batch;
    EXPECT_TRUE(b.statements.back().failed) << c.batch;
    EXPECT_EQ(b.statements.back().messages.at(0).number, 7000) << c.batch;
  }
  // The third batch turned nocount on before its refused option, and that setting outlives the
  // batch.
  ok("set nocount off");
  EXPECT_EQ(one("select count(*) from t"), "2");
  // Any other failure ends only its statement.
  BatchResult b = run("select * from nothere delete t where k = 2");
  ASSERT_EQ(b.statements.size(), 2u);
  // The failed select is result 0; the delete after it still runs and removes the one row with k =
  // 2.
  EXPECT_EQ(b.statements[1].count, 1);
}

}  // namespace dbs
