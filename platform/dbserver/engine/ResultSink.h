// Where a batch's results go while the engine runs it, in the order they are sent:
// the protocol layer writes them to the client as they come.
#pragma once

#include <vector>

#include "ResultTypes.h"

namespace dbs {

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // The rows of the running statement begin, in formats fixed for all of them. They
  // come through row(), then the statement's outcome through statement().
  virtual void beginRows(const std::vector<Column>& columns) = 0;
  // One row, valid during the call only (its buffer is reused). False when the client
  // cancelled or went away: the statement stops.
  virtual bool row(const Row& values) = 0;
  // A statement's outcome; its rows in `s.rows` unless they went through row().
  virtual void statement(const StatementResult& s) = 0;
};

// Holds a whole batch's results: the engine's own batches and tests.
class CollectingSink : public ResultSink {
 public:
  void beginRows(const std::vector<Column>&) override { streamed_ = true; }
  bool row(const Row& values) override {
    rows_.push_back(values);
    return true;
  }
  void statement(const StatementResult& s) override {
    result.statements.push_back(s);
    if (streamed_) result.statements.back().rows = std::move(rows_);
    rows_.clear();
    streamed_ = false;
  }

  BatchResult result;

 private:
  bool streamed_ = false;
  std::vector<Row> rows_;
};

}  // namespace dbs
