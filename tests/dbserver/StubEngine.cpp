/*
 * Answers each batch from its leading word with canned results, so the protocol layer can be
 * driven without any SQL. openSession records the login details and returns a StubSession that
 * keeps a reference to the engine, so the engine must outlive its sessions. execute has answer
 * build the complete BatchResult and only then passes the statements to the sink in order, so a
 * batch that throws delivers nothing. Sessions share the engine's live count, kill handler and
 * login list; mutex_ guards only the list.
 */
#include "StubEngine.h"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace stub {

using namespace dbs;

namespace {
StatementResult rowsResult(const std::vector<Column>& cols, std::vector<Row> rows) {
  StatementResult s;
  s.hasRows = true;
  s.columns = cols;
  // Read before the move below, which may leave rows empty.
  s.count = static_cast<int64_t>(rows.size());
  s.countValid = true;
  s.rows = std::move(rows);
  return s;
}

StatementResult numbered(int n) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({int64_t{i}, std::string("row ") + std::to_string(i)});
  return rowsResult({{"n", WireType::Int4, 4, false}, {"label", WireType::VarChar, 20, true}},
                    std::move(rows));
}

// Builds a statement with one severity 16 message and no rows. A failure does not end the batch by
// itself: "okbadok" puts a good result on both sides of one.
StatementResult failure(int number, const std::string& text) {
  StatementResult s;
  s.failed = true;
  s.messages.push_back(Message{number, 1, 16, text, "", 1});
  return s;
}

class StubSession : public Session {
 public:
  StubSession(StubEngine& engine, const SessionInfo& info)
      : engine_(engine), info_(info), db_(info.database) {
    // Paired with the decrement in the destructor. The counter is atomic, so sessions can open and
    // close on different threads without taking mutex_.
    ++engine_.liveSessions;
  }
  ~StubSession() override { --engine_.liveSessions; }

  using Session::execute;
  BatchOutcome execute(const std::string& batch, ResultSink& sink) override {
    BatchResult r = answer(batch);
    for (const StatementResult& s : r.statements) sink.statement(s);
    return BatchOutcome{r.inTransaction, r.interrupted};
  }
  std::string currentDatabase() const override { return db_; }
  bool inTransaction() const override { return inTran_; }

 private:
  BatchResult answer(const std::string& batch) {
    BatchResult r;
    std::istringstream in(batch);
    std::string cmd;
    in >> cmd;
    // Tested on the whole batch, since cmd would hold just "select". A " use " further on adds a
    // second statement: "select @@spid use obs" returns the spid and then passes "obs" to useDb.
    if (batch.rfind("select @@spid", 0) == 0) {
      r.statements.push_back(rowsResult({{"", WireType::Int4, 4, false}}, {{int64_t{info_.spid}}}));
      size_t use = batch.find(" use ");
      if (use != std::string::npos) r.statements.push_back(useDb(batch.substr(use + 5)));
    } else if (cmd == "use") {
      std::string db;
      in >> db;
      r.statements.push_back(useDb(db));
    } else if (cmd == "rows") {
      // With no number after the command n ends up 0, which gives a result set with its columns
      // and no rows.
      int n = 0;
      in >> n;
      r.statements.push_back(numbered(n));
    } else if (cmd == "types") {
      r.statements.push_back(rowsResult(typeColumns(), typeRows()));
    } else if (cmd == "two") {
      r.statements.push_back(numbered(1));
      r.statements.push_back(numbered(2));
    } else if (cmd == "okbadok") {
      r.statements.push_back(numbered(1));
      r.statements.push_back(failure(208, "nosuch not found."));
      r.statements.push_back(numbered(3));
    } else if (cmd == "badok") {
      r.statements.push_back(failure(102, "Incorrect syntax near 'x'."));
      r.statements.push_back(numbered(2));
    } else if (cmd == "count") {
      // Carries a count but no columns or rows, and a one-row result follows, so a reader has to
      // step past it to reach the rows.
      StatementResult s;
      in >> s.count;
      s.countValid = true;
      r.statements.push_back(s);
      r.statements.push_back(numbered(1));
    } else if (cmd == "proc") {
      StatementResult s = numbered(2);
      s.isProcedure = true;
      s.returnStatus = 5;
      r.statements.push_back(s);
    } else if (cmd == "print") {
      StatementResult s;
      s.messages.push_back(Message{0, 1, 0, "hello", "", 1});
      r.statements.push_back(s);
    } else if (cmd == "echo") {
      // Cut from the batch and not read from the stream, so inner spaces and line breaks survive:
      // "echo a  b" returns "a  b" with both spaces.
      std::string text = batch.substr(5);
      r.statements.push_back(rowsResult({{"text", WireType::VarChar, 255, false}}, {{text}}));
    } else if (cmd == "overflow") {
      // 2^40 is 1099511627776, far above the 2147483647 an Int4 column can carry. The ordinary
      // result after it shows what becomes of the rest of the batch.
      r.statements.push_back(rowsResult({{"big", WireType::Int4, 4, false}}, {{int64_t{1} << 40}}));
      r.statements.push_back(numbered(1));
    } else if (cmd == "sleep") {
      int ms = 0;
      in >> ms;
      // Blocks the calling thread, so the sink receives nothing until the wait is over.
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      r.statements.push_back(numbered(1));
    } else if (cmd == "kill") {
      int spid = 0;
      in >> spid;
      // setKillHandler must have been called first, since calling an empty std::function throws.
      // The handler's answer is ignored and one row is returned either way.
      engine_.kill_(spid);
      r.statements.push_back(numbered(1));
    } else if (cmd == "begin") {
      // No command clears the flag, so the session reports an open transaction from here until it
      // ends.
      inTran_ = true;
      r.statements.push_back(StatementResult());
    } else if (cmd == "throw") {
      throw std::runtime_error("engine trouble");
    } else {
      r.statements.push_back(failure(7000, "stub does not know: " + batch));
    }
    // Set after the command has run, so the reply to "begin" already reports the transaction.
    r.inTransaction = inTran_;
    return r;
  }

  // Trims trailing blanks and newlines, then one pair of brackets, so "[obs]" becomes "obs". An
  // unknown name gives message 911 and leaves db_ unchanged; only a successful switch sets
  // newDatabase.
  StatementResult useDb(std::string db) {
    while (!db.empty() && (db.back() == ' ' || db.back() == '\n')) db.pop_back();
    if (db.size() > 2 && db.front() == '[' && db.back() == ']') db = db.substr(1, db.size() - 2);
    if (!engine_.hasDatabase(db))
      return failure(
          911, "Attempt to locate entry in sysdatabases for database '" + db + "' by name failed.");
    db_ = db;
    StatementResult s;
    s.newDatabase = db;
    return s;
  }

  StubEngine& engine_;
  SessionInfo info_;
  std::string db_;
  bool inTran_ = false;
};
}  // namespace

std::unique_ptr<Session> StubEngine::openSession(const SessionInfo& info) {
  {
    // The inner scope releases the lock before the session is constructed.
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.push_back(info);
  }
  return std::make_unique<StubSession>(*this, info);
}

std::vector<SessionInfo> StubEngine::sessions() const {
  // The list is copied while the lock is held, so the caller's copy is unaffected by later logins.
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

// The order must match the values in typeRows, which are placed by position. c_bit is the one
// column that is not nullable, which is why the row of NULLs still gives it 0.
std::vector<Column> typeColumns() {
  return {{"c_tiny", WireType::Int1, 1, true},         {"c_small", WireType::Int2, 2, true},
          {"c_int", WireType::Int4, 4, true},          {"c_real", WireType::Real, 4, true},
          {"c_float", WireType::Float8, 8, true},      {"c_dt", WireType::DateTime, 8, true},
          {"c_sdt", WireType::SmallDateTime, 4, true}, {"c_vc", WireType::VarChar, 20, true},
          {"c_long", WireType::LongChar, 1000, true},  {"c_text", WireType::Text, 0, true},
          {"c_image", WireType::Image, 0, true},       {"c_bit", WireType::Bit, 1, false}};
}

std::vector<Row> typeRows() {
  // 2009-03-02 00:00:05.007: 39872 days after 1900-01-01, 5.007 s = 1502 ticks (1/300 s).
  DateTime dt{39872, 1502};
  DateTime sdt{39872, 300 * 3600 * 13 + 300 * 60 * 30};  // 13:30
  // The explicit length is needed because the data starts with a zero byte; without it the string
  // would be empty.
  std::string image("\x00\x01\xfe\xff", 4);
  return {
      {int64_t{200}, int64_t{-32000}, int64_t{2000000000}, 1.5, 2.25, dt, sdt, std::string("abc"),
       std::string(300, 'x'), std::string("some text"), image, int64_t{1}},
      {Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
       Value(), int64_t{0}},
      {int64_t{0}, int64_t{0}, int64_t{0}, 0.0, 0.0, DateTime{0, 0}, DateTime{0, 0}, std::string(),
       std::string(), std::string(), std::string(), int64_t{0}},
  };
}

}  // namespace stub
