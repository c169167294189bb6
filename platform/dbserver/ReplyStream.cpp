#include "ReplyStream.h"

#include <algorithm>
#include <utility>

#include "ConnectionClosed.h"
#include "EncodeError.h"
#include "TokenWriter.h"
#include "engine/SqlError.h"

namespace dbs::tds {

namespace {
constexpr uint8_t SEVERITY_ERROR = 16;

// A value the format cannot carry fails the statement like any other error.
[[noreturn]] void fail(const EncodeError& e) {
  throw SqlError(e.number(), SEVERITY_ERROR, e.what());
}
}  // namespace

ReplyStream::ReplyStream(PacketWriter& writer, PacketReader& reader, const std::string& serverName,
                         std::string& database, std::function<bool()> inTransaction)
    : writer_(writer),
      reader_(reader),
      serverName_(serverName),
      database_(database),
      inTransaction_(std::move(inTransaction)) {}

void ReplyStream::beginRows(const std::vector<Column>& columns) {
  rows_.emplace(columns);
  if (stopped()) return;
  try {
    rows_->encodeFormat(out_);
  } catch (const EncodeError& e) {
    rows_.reset();
    fail(e);
  }
  cuts_.push_back(out_.size());
}

bool ReplyStream::row(const Row& values) {
  if (stopped()) return false;
  const size_t start = out_.size();
  try {
    rows_->encodeRow(out_, values);
  } catch (const EncodeError& e) {
    out_.resize(start);
    fail(e);
  }
  cuts_.push_back(out_.size());
  if (out_.size() >= BUFFER) send(out_.size(), false);
  return !stopped();
}

void ReplyStream::statement(const StatementResult& s) {
  const bool streamed = rows_.has_value();
  rows_.reset();
  if (stopped()) return;
  if (s.bulkColumns && !s.failed) bulkColumns_ = s.bulkColumns;
  std::string rows;
  std::vector<size_t> rowCuts;
  std::optional<Message> encodeFailure;
  try {
    if (s.hasRows && !streamed) ResultSetEncoder(s.columns, s.rows).encode(rows, rowCuts);
  } catch (const EncodeError& e) {
    // Nothing of the result set goes out, only the reason.
    rows.clear();
    rowCuts.clear();
    encodeFailure = Message{e.number(), 1, SEVERITY_ERROR, e.what(), "", 1};
  }
  TokenWriter w(out_);
  for (const Message& m : s.messages) {
    w.message(m, serverName_);
    cuts_.push_back(out_.size());
  }
  if (encodeFailure) {
    w.message(*encodeFailure, serverName_);
    cuts_.push_back(out_.size());
  }
  if (s.newDatabase) {
    w.envChange(EnvChange::DATABASE, *s.newDatabase, database_);
    database_ = *s.newDatabase;
    cuts_.push_back(out_.size());
  }
  const size_t base = out_.size();
  out_ += rows;
  for (size_t c : rowCuts) cuts_.push_back(base + c);

  // Every DONE says "more" until finish() knows which one is the last.
  const bool failed = s.failed || encodeFailure.has_value();
  const uint16_t status = DoneStatus::MORE | (failed ? DoneStatus::ERROR : 0) |
                          (inTransaction_() ? DoneStatus::IN_TRANSACTION : 0);
  if (s.isProcedure) {
    if (!rows.empty())
      done(Token::DONEINPROC,
           DoneStatus::MORE | DoneStatus::COUNT | (status & DoneStatus::IN_TRANSACTION),
           static_cast<int64_t>(s.rows.size()));
    w.returnStatus(s.returnStatus);
  }
  const size_t last = out_.size();
  done(s.isProcedure ? Token::DONEPROC : Token::DONE,
       status | (s.countValid ? DoneStatus::COUNT : 0), s.count);
  any_ = true;
  // The DONE just written stays: it may be the reply's last.
  if (out_.size() >= BUFFER) send(last, false);
}

void ReplyStream::done(uint8_t token, uint16_t status, int64_t count) {
  dones_.push_back(out_.size());
  TokenWriter(out_).done(token, status, count);
  cuts_.push_back(out_.size());
}

void ReplyStream::send(size_t end, bool final) {
  if (stopped()) return;
  try {
    // As for a reply built whole: an attention that came while the engine worked
    // replaces all of it.
    if (!started_ && reader_.attentionBuffered() && reader_.takePendingAttention()) {
      cancelled_ = true;
    } else {
      started_ = true;
      size_t off = 0;
      size_t i = 0;
      uint64_t sends = writer_.sends();
      while (i < cuts_.size() && cuts_[i] <= end) {
        // The tokens that fit in the writer's packet go in one piece: no send can
        // happen among them. The next one goes alone, and may send.
        const size_t fits = std::min(end, off + writer_.roomBeforeSend());
        auto last = std::upper_bound(cuts_.begin() + static_cast<long>(i), cuts_.end(), fits);
        if (last != cuts_.begin() + static_cast<long>(i)) {
          size_t to = *(last - 1);
          writer_.append(out_.data() + off, to - off);
          off = to;
          i = static_cast<size_t>(last - cuts_.begin());
          continue;
        }
        writer_.append(out_.data() + off, cuts_[i] - off);
        off = cuts_[i++];
        if (writer_.sends() != sends) {
          sends = writer_.sends();
          if ((!final || off < out_.size()) && reader_.takePendingAttention()) {
            cancelled_ = true;
            break;
          }
        }
      }
      out_.erase(0, off);
      cuts_.erase(cuts_.begin(), cuts_.begin() + static_cast<long>(i));
      for (size_t& c : cuts_) c -= off;
      dones_.erase(dones_.begin(), std::lower_bound(dones_.begin(), dones_.end(), off));
      for (size_t& d : dones_) d -= off;
    }
  } catch (const ConnectionClosed&) {
    gone_ = true;
  }
  if (stopped()) {
    out_.clear();
    cuts_.clear();
    dones_.clear();
  }
}

void ReplyStream::finish(bool inTransaction, bool interrupted) {
  if (gone_) throw ConnectionClosed("the client went away during the reply");
  // The socket is only asked when the engine saw an attention (the batch interrupted)
  // or one is already buffered: one system call less per round trip. An attention
  // that comes later is answered as the next message, which the client waits for.
  if (!cancelled_ && (interrupted || (!started_ && reader_.attentionBuffered())) &&
      reader_.takePendingAttention())
    cancelled_ = true;
  if (!cancelled_) {
    if (!any_) {
      done(Token::DONE, inTransaction ? DoneStatus::IN_TRANSACTION : 0, 0);
    } else {
      for (size_t d : dones_) {
        char& low = out_[d + 1];
        low = static_cast<char>(inTransaction ? (low | DoneStatus::IN_TRANSACTION)
                                              : (low & ~DoneStatus::IN_TRANSACTION));
      }
      if (!dones_.empty()) {
        char& low = out_[dones_.back() + 1];
        low = static_cast<char>(low & ~DoneStatus::MORE);
      }
    }
    send(out_.size(), true);
    if (gone_) throw ConnectionClosed("the client went away during the reply");
  }
  if (cancelled_) {
    std::string tail;
    TokenWriter(tail).done(Token::DONE, DoneStatus::ATTENTION, 0);
    writer_.append(tail);
  } else if (!out_.empty()) {
    writer_.append(out_);
  }
  writer_.endMessage();
}

}  // namespace dbs::tds
