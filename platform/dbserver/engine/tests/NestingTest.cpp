// Deep nesting is refused with message 191 in time and memory linear in the text,
// and nesting well inside the limit still runs.
#include <chrono>
#include <string>

#include "EngineFixture.h"
#include "NestingLimit.h"
#include "Tokenizer.h"

namespace dbs {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string parens(int n) { return "select " + repeat("(", n) + "1" + repeat(")", n); }
std::string blocks(int n) { return repeat("begin ", n) + "select 1 " + repeat("end ", n); }
std::string cases(int n) {
  return "select " + repeat("case when 1 = 1 then ", n) + "1" + repeat(" end", n);
}
std::string ifs(int n) { return repeat("if 1 = 1 ", n) + "select 1"; }
std::string elseIfs(int n) {
  return "if 1 = 0 select 0 " + repeat("else if 1 = 0 select 0 ", n) + "else select 1";
}
std::string subqueries(int n) {
  return repeat("select * from (", n) + "select 1 as x" + repeat(") d", n);
}

}  // namespace

TEST_F(EngineTest, DeepNestingIsRefusedQuickly) {
  struct Case {
    const char* what;
    std::string (*make)(int);
  } kinds[] = {{"parentheses", parens}, {"begin ... end", blocks},
               {"case ... end", cases}, {"if", ifs},
               {"else if", elseIfs},    {"derived tables", subqueries}};
  for (const Case& c : kinds) {
    const std::string deep = c.make(10000);
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    EXPECT_EQ(error(deep, &text), 191) << c.what;
    EXPECT_NE(text.find("nested too deeply"), std::string::npos) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    // Well inside the limit the same shape runs.
    BatchResult b = run(c.make(10));
    ASSERT_FALSE(b.statements.empty()) << c.what;
    EXPECT_FALSE(b.statements.back().failed)
        << c.what << ": "
        << (b.statements.back().messages.empty() ? "" : b.statements.back().messages[0].text);
  }
  // Some shapes reach SQLite's parser limit before this server's: the same message.
  EXPECT_EQ(error(subqueries(NestingLimit::MAX_DEPTH - 8)), 191);
  EXPECT_EQ(error(parens(NestingLimit::MAX_DEPTH + 1)), 191);
  EXPECT_EQ(one(parens(40)), "1");
  EXPECT_EQ(one("select 2"), "2");
}

TEST_F(EngineTest, ManyStatementsInOneBatchAreNotNesting) {
  // Sequential blocks, ifs and transactions never add up to a depth.
  std::string batch = repeat("begin tran if 1 = 1 begin select 1 end commit tran ", 300);
  BatchResult b = run(batch);
  ASSERT_EQ(b.statements.size(), 900u);
  for (const auto& s : b.statements) EXPECT_FALSE(s.failed);
}

TEST_F(EngineTest, AnEndlessBatchIsRefusedBeforeItIsTranslated) {
  std::string batch = "select 1";
  batch.reserve(2 * Tokenizer::MAX_TOKENS + 16);
  while (batch.size() < 2 * Tokenizer::MAX_TOKENS) batch += "+1";
  std::string text;
  EXPECT_EQ(error(batch, &text), 7000);
  EXPECT_NE(text.find("batches of more than"), std::string::npos) << text;
  EXPECT_EQ(one("select 1+1+1"), "3");
}

}  // namespace dbs
