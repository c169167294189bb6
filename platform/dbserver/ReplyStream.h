// The reply to one request, written as the engine produces it: tokens gather in a
// bounded buffer and go to the packet writer once it fills, so that a session holds
// about the same memory whatever the size of its results. A reply that fits in the
// buffer goes out exactly as a reply built whole would: its DONE tokens carry the
// transaction state at the end, the last one without "more", and an attention that
// came meanwhile replaces all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PacketReader.h"
#include "PacketWriter.h"
#include "ResultSetEncoder.h"
#include "engine/ResultSink.h"

namespace dbs::tds {

class ReplyStream : public ResultSink {
 public:
  // Tokens held before they go to the writer.
  static constexpr size_t BUFFER = 64 * 1024;

  // database: the session's current database, updated by ENVCHANGE tokens;
  // inTransaction: the session's state, for DONE tokens that go before the end.
  ReplyStream(PacketWriter& writer, PacketReader& reader, const std::string& serverName,
              std::string& database, std::function<bool()> inTransaction);

  void beginRows(const std::vector<Column>& columns) override;
  bool row(const Row& values) override;
  void statement(const StatementResult& s) override;

  // The client cancelled (its attention is taken) or went away: nothing more goes out.
  bool stopped() const { return cancelled_ || gone_; }
  // Whether part of the reply went to the writer already.
  bool started() const { return started_; }
  // The columns of the last successful `insert bulk` among the statements.
  const std::optional<std::vector<Column>>& bulkColumns() const { return bulkColumns_; }

  // Sends the rest with the last-packet bit; an attention ends it with DONE(attention).
  // interrupted: the engine stopped the batch, so an attention may be waiting. Throws
  // ConnectionClosed when the client went away.
  void finish(bool inTransaction, bool interrupted);

 private:
  void done(uint8_t token, uint16_t status, int64_t count);
  // Hands the tokens up to offset `end` to the writer, cut only between tokens;
  // final: the reply ends with them.
  void send(size_t end, bool final);

  PacketWriter& writer_;
  PacketReader& reader_;
  const std::string& serverName_;
  std::string& database_;
  std::function<bool()> inTransaction_;
  std::string out_;                       // tokens not yet handed over
  std::vector<size_t> cuts_;              // offsets in out_ just after each token
  std::vector<size_t> dones_;             // offsets in out_ of DONE tokens
  std::optional<ResultSetEncoder> rows_;  // of the statement whose rows are streaming
  bool any_ = false;                      // a statement went into the reply
  bool started_ = false;                  // part of it went to the writer
  bool cancelled_ = false;
  bool gone_ = false;
  std::optional<std::vector<Column>> bulkColumns_;
};

}  // namespace dbs::tds
