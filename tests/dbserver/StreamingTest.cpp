// Results that outgrow the server's look-ahead stream in formats fixed from their
// first rows: DB-Library reads the same values as from a result that fits, and a
// later value the fixed format cannot carry is an error, never a wrong value.
#include "ServerTestBase.h"

using testsupport::BatchOutcome;
using testsupport::TdsClient;

namespace {

using StreamingTest = ServerTest;

// The rows a result reads ahead before its formats are fixed.
constexpr int LOOKAHEAD_ROWS = 5000;

// Table s: k = 0..5999 and a column of every kind, NULLs and empty strings among them.
void makeTable(TdsClient& c) {
  std::string batch = "create table n (k int not null) begin tran ";
  for (int i = 0; i < 100; ++i) batch += "insert n values (" + std::to_string(i) + ") ";
  BatchOutcome o = c.run(batch + "commit tran");
  ASSERT_TRUE(o.execOk);
  o = c.run(
      "create table s (k int not null, i int null, f float null, m numeric(10,2) null, "
      "d datetime null, c char(6) null, v varchar(40) null, b bit not null, "
      "l varchar(400) null, t text null, y varbinary(8) null)");
  ASSERT_TRUE(o.execOk);
  o = c.run(
      "insert s select a.k * 100 + b.k, "
      "case when b.k % 5 = 0 then null else a.k * 100 + b.k end, "
      "(a.k * 100 + b.k) / 4.0, (a.k * 100 + b.k) / 8.0, "
      "case when b.k % 3 = 0 then null else '2009-03-02 00:00:05.007' end, "
      "convert(varchar(6), b.k), "
      "case when b.k % 7 = 0 then '' when b.k % 7 = 1 then null else convert(varchar(40), a.k) "
      "end, "
      "b.k % 2, "
      "case when b.k = 1 then '" +
      std::string(300, 'l') +
      "' else 'short' end, 'text ' + convert(varchar(10), b.k), "
      "case when b.k % 6 = 0 then null else 0x00ff end "
      "from n a, n b where a.k < 60");
  for (const auto& m : o.messages) ADD_FAILURE() << m.number << ": " << m.text;
  ASSERT_TRUE(o.execOk);
}

TEST_F(StreamingTest, AResultJustBeyondTheLookAheadReadsAsOneJustInside) {
  auto c = connect();
  makeTable(*c);
  const std::string select = "select * from s where k < ";
  BatchOutcome inside = ok(*c, select + std::to_string(LOOKAHEAD_ROWS) + " order by k");
  BatchOutcome beyond = ok(*c, select + std::to_string(LOOKAHEAD_ROWS + 1) + " order by k");
  BatchOutcome all = ok(*c, select + "6000 order by k");
  ASSERT_EQ(inside.results.size(), 1u);
  ASSERT_EQ(beyond.results.size(), 1u);
  const auto& a = inside.results[0];
  const auto& b = beyond.results[0];
  ASSERT_EQ(a.rows.size(), size_t(LOOKAHEAD_ROWS));
  ASSERT_EQ(b.rows.size(), size_t(LOOKAHEAD_ROWS + 1));
  EXPECT_EQ(b.count, LOOKAHEAD_ROWS + 1);
  EXPECT_EQ(all.results.at(0).rows.size(), 6000u);
  ASSERT_EQ(a.columns.size(), b.columns.size());
  for (size_t i = 0; i < a.columns.size(); ++i)
    EXPECT_EQ(a.columns[i].type, b.columns[i].type) << a.columns[i].name;
  for (size_t r = 0; r < a.rows.size(); ++r) {
    ASSERT_EQ(a.rows[r], b.rows[r]) << "row " << r;
    ASSERT_EQ(a.rows[r], all.results[0].rows[r]) << "row " << r;
  }
  // The same streamed through the larger packets a client may ask for.
  TdsClient::Login large = login();
  large.packetSize = 8192;
  auto lc = TdsClient::connect(large);
  BatchOutcome inLarge = ok(*lc, select + "6000 order by k");
  EXPECT_EQ(inLarge.results.at(0).rows, all.results[0].rows);
  // Rows after the look-ahead: k = 5903 is like k = 4903 but for the columns of a.k.
  const auto& late = all.results[0].rows[5903];
  const auto& early = a.rows[4903];
  for (size_t i : {4u, 5u, 7u, 8u, 9u, 10u}) EXPECT_EQ(late[i], early[i]) << i;
  EXPECT_EQ(late[0], std::optional<std::string>("5903"));
  EXPECT_EQ(late[6], std::optional<std::string>("59"));
}

TEST_F(StreamingTest, ALaterValueTheFixedFormatCannotCarryFailsTheStatement) {
  auto c = connect();
  makeTable(*c);
  ok(*c, "update s set t = '" + std::string(400, 'w') + "' where k = 5500");
  // A column whose width is known only from its values.
  const std::string wide = "select k, case when k = 5500 then t else v end from s ";
  BatchOutcome o = c->run(wide + "order by k");
  bool refused = false;
  for (const auto& m : o.messages) refused = refused || (m.number == 7000 && m.severity > 10);
  EXPECT_TRUE(refused);
  // The rows before it went out as they were.
  if (!o.results.empty()) {
    ASSERT_EQ(o.results[0].rows.size(), 5500u);
    EXPECT_EQ(o.results[0].rows[5499][0], std::optional<std::string>("5499"));
  }
  // A result that fits in the look-ahead widens its column instead.
  o = ok(*c, wide + "where k > 5000 order by k");
  ASSERT_EQ(o.results.at(0).rows.size(), 999u);
  EXPECT_EQ(o.results[0].rows[499][1]->size(), 400u);
  EXPECT_EQ(c->scalar("select count(*) from s"), "6000");

  // NOT NULL columns that an outer join makes NULL only after the look-ahead: an int
  // goes out in its N form and carries them; a BIT, which has none, refuses them.
  const std::string outer = " from s left join s x on x.k = s.k and x.k < 5500 order by s.k";
  o = ok(*c, "select s.k, x.k" + outer);
  ASSERT_EQ(o.results.at(0).rows.size(), 6000u);
  EXPECT_EQ(o.results[0].rows[5499][1], std::optional<std::string>("5499"));
  EXPECT_EQ(o.results[0].rows[5500][1], std::nullopt);
  o = c->run("select s.k, x.b" + outer);
  refused = false;
  for (const auto& m : o.messages) refused = refused || (m.number == 7000 && m.severity > 10);
  EXPECT_TRUE(refused);
  EXPECT_EQ(o.results.at(0).rows.size(), 5500u);
}

}  // namespace
