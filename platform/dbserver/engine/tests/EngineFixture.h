// A fresh engine in a private temporary data directory, with helpers that run
// T-SQL through a session and show results as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine.h"

namespace dbs {

// A value as text: NULL, numbers, strings as they are, datetimes as days/ticks.
inline std::string valueText(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", *d);
    return buf;
  }
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto n = std::get_if<Numeric>(&v)) return n->text;
  const DateTime& t = std::get<DateTime>(v);
  return "dt:" + std::to_string(t.days) + "/" + std::to_string(t.ticks);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dbs-engine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    engine_ = Engine::open(dir_);
    session_ = open();
  }
  void TearDown() override {
    session_.reset();
    engine_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<Session> open(const std::string& program = "test",
                                const std::string& db = "master") {
    SessionInfo info;
    info.user = "tester";
    info.host = "testhost";
    info.program = program;
    info.hostProcess = "4711";
    info.database = db;
    return engine_->openSession(info);
  }

  // Writes a schema file named after its database and loads it.
  void loadSchema(const std::string& database, const std::string& text) {
    std::string path = dir_ + "/" + database + ".sql";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    engine_->loadSchemaFile(path);
  }

  BatchResult run(const std::string& sql, Session* s = nullptr) {
    return (s ? s : session_.get())->execute(sql);
  }

  // The one statement of a batch, which must succeed.
  StatementResult ok(const std::string& sql, Session* s = nullptr) {
    BatchResult b = run(sql, s);
    EXPECT_EQ(b.statements.size(), 1u) << sql;
    if (b.statements.empty()) return StatementResult();
    const StatementResult& r = b.statements[0];
    EXPECT_FALSE(r.failed) << sql << ": " << (r.messages.empty() ? "" : r.messages[0].text);
    return r;
  }

  // Rows of a single-statement batch, each as tab-separated values.
  std::vector<std::string> rows(const std::string& sql, Session* s = nullptr) {
    StatementResult r = ok(sql, s);
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) line += (i ? "\t" : "") + valueText(row[i]);
      out.push_back(line);
    }
    return out;
  }

  std::string one(const std::string& sql, Session* s = nullptr) {
    auto r = rows(sql, s);
    return r.size() == 1 ? r[0] : "<" + std::to_string(r.size()) + " rows>";
  }

  // The message number of a single failing statement (0 when it succeeded).
  int error(const std::string& sql, std::string* text = nullptr, Session* s = nullptr) {
    BatchResult b = run(sql, s);
    if (b.statements.empty()) return -1;
    const StatementResult& r = b.statements.back();
    if (!r.failed || r.messages.empty()) return 0;
    if (text) *text = r.messages.back().text;
    return r.messages.back().number;
  }

  std::string dir_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Session> session_;
};

}  // namespace dbs
