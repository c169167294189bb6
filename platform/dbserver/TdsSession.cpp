/*
 * Serves one TDS connection from login to logout on the thread that calls run(). login() reads a
 * single message under a tight limit and deadline, checks the credentials and opens the engine
 * session; after that serveRequests() takes one message at a time and answers it before reading
 * the next. SQL batches and bulk rows go to the engine session, and their results return through a
 * ReplyStream made for each reply. Two things outlive a single request: the current database name
 * and the column list that an insert bulk batch leaves for the BULK message after it. Failures
 * inside a request are reported to the client and the connection goes on.
 */
#include "TdsSession.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>

#include "Authenticator.h"
#include "BulkRowDecoder.h"
#include "ConnectionClosed.h"
#include "EncodeError.h"
#include "LoginRecord.h"
#include "LoginThrottle.h"
#include "TokenWriter.h"

namespace dbs::tds {

namespace {
constexpr const char* PRODUCT = "dbserver";
constexpr int32_t MSG_LOGIN_FAILED = 4002;
constexpr uint8_t SEVERITY_LOGIN_FAILED = 14;
constexpr int32_t MSG_NO_DEFAULT_DATABASE = 4001;
// Also used for internal errors caught in runBatch() and runBulk().
constexpr int32_t MSG_UNSUPPORTED = 7000;
constexpr uint8_t SEVERITY_ERROR = 16;
constexpr const char* FALLBACK_DATABASE = "master";

// The lowest byte comes first, so the loop starts at the highest: 2C 01 00 00 gives 300. The cast
// stops bytes above 0x7F from being sign-extended into the upper bits. The caller must make sure
// that four bytes exist at off.
uint32_t readU32(const std::string& s, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[off + i]);
  return v;
}
}  // namespace

// The descriptor is borrowed: the thread that created the session closes it once the session is
// gone. Reader and writer share it.
TdsSession::TdsSession(int socketFd, int spid, const Shared& shared, const std::string& source)
    : socketFd_(socketFd),
      spid_(spid),
      engine_(shared.engine),
      auth_(shared.auth),
      throttle_(shared.throttle),
      serverName_(shared.serverName),
      loginTimeout_(shared.loginTimeout),
      source_(source),
      reader_(socketFd),
      writer_(socketFd) {}

// Runs as the body of a connection thread, where an escaping exception would terminate the whole
// server, so errors end here.
void TdsSession::run() {
  try {
    if (login()) serveRequests();
  } catch (const ConnectionClosed&) {
    // The client went away; the Session destructor rolls its transaction back.
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbserver: session %d ended: %s\n", spid_, e.what());
  }
  // Ends the engine session on each of these paths while reader_, which its interrupt check
  // consults, still exists.
  session_.reset();
}

bool TdsSession::login() {
  // Until the login is through, a client gets one small message and a few seconds:
  // a connection that never logs in must cost next to nothing.
  reader_.setLimit(MAX_LOGIN_MESSAGE);
  reader_.setDeadline(std::chrono::steady_clock::now() + loginTimeout_);
  TdsMessage m;
  if (!reader_.read(m)) return false;
  // A logged-in client may stay idle between requests, so the deadline is lifted and the normal
  // message limit returns.
  reader_.setDeadline(std::nullopt);
  reader_.setLimit(PacketReader::MAX_MESSAGE);
  // A 7.x client probing with PRELOGIN gets the socket closed, after which FreeTDS
  // retries with the configured 5.0 login; any other 7.x reply would mislead it.
  if (m.type != PacketType::LOGIN) return false;
  LoginRecord rec;
  try {
    rec = parseLoginRecord(m.payload);
  } catch (const std::exception&) {
    return false;
  }
  // A requested size below the minimum is ignored and the writer keeps its present one. The size
  // in force is asked from the writer again when the reply is built.
  if (rec.packetSize >= PacketWriter::MIN_PACKET_SIZE) writer_.setPacketSize(rec.packetSize);

  auto entry = auth_.authenticate(rec.user, rec.password);
  if (!entry) {
    // A refusal waits for the slot the throttle gives this source address, which slows down
    // repeated guesses. If the client hangs up meanwhile, the thread ends without answering.
    if (!waitUntil(throttle_.refusalSlot(source_))) return false;
    refuseLogin("Login failed.");
    return false;
  }
  // Tokens gather in this string and go out only at the end. If the engine session cannot be
  // opened, they are dropped and refuseLogin() sends a reply of its own.
  std::string reply;
  TokenWriter w(reply);
  database_ = entry->database;
  if (!engine_.hasDatabase(database_)) {
    w.message(Message{MSG_NO_DEFAULT_DATABASE, 1, 10,
                      "Unable to open default database '" + database_ +
                          "'. Using master database instead.",
                      "", 1},
              serverName_);
    database_ = FALLBACK_DATABASE;
  }
  SessionInfo info{spid_, rec.user, rec.host, rec.application, rec.hostProcess, database_};
  try {
    session_ = engine_.openSession(info);
    // Two things can interrupt a statement: the reply under way has stopped, or the reader reports
    // an interrupt request. reply_ is null except while runBatch() executes, hence the test.
    session_->setInterruptCheck(
        [this] { return (reply_ && reply_->stopped()) || reader_.interruptRequested(); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbserver: session %d: cannot open: %s\n", spid_, e.what());
    refuseLogin("Login failed: the server cannot open a session.");
    return false;
  }
  w.envChange(EnvChange::DATABASE, database_, FALLBACK_DATABASE);
  // The client is told of the packet size only when it differs from the default.
  if (writer_.packetSize() != PacketWriter::DEFAULT_PACKET_SIZE)
    w.envChange(EnvChange::PACKET_SIZE, std::to_string(writer_.packetSize()),
                std::to_string(PacketWriter::DEFAULT_PACKET_SIZE));
  w.loginAck(LoginAck::ACCEPTED, PRODUCT);
  // Everything the client asks for is either supported or never used by it, so the
  // capability token goes back as it came.
  w.bytes(rec.capabilities);
  // DONE comes last because it marks the end of the reply for the client.
  w.done(Token::DONE, 0, 0);
  writer_.append(reply);
  writer_.endMessage();
  return true;
}

// Returns true once the time has come, at once if it has already passed, and false if the peer
// hangs up or poll fails.
bool TdsSession::waitUntil(std::chrono::steady_clock::time_point when) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // Only a hang-up ends the wait early: a shutdown or a client that gave up.
    pollfd p{socketFd_, POLLRDHUP, 0};
    // POLLIN is not requested, so data sent early does not end the wait. The added 1 makes up for
    // the truncated milliseconds, and after an interruption the remaining time is computed afresh.
    int n = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (n > 0) return false;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Sends the refusal but does not close anything; the caller has to return false from login() so
// that run() ends.
void TdsSession::refuseLogin(const std::string& text) {
  std::string reply;
  TokenWriter w(reply);
  w.message(Message{MSG_LOGIN_FAILED, 1, SEVERITY_LOGIN_FAILED, text, "", 1}, serverName_);
  w.loginAck(LoginAck::REFUSED, PRODUCT);
  w.done(Token::DONE, DoneStatus::ERROR, 0);
  writer_.append(reply);
  writer_.endMessage();
}

void TdsSession::serveRequests() {
  TdsMessage m;
  while (reader_.read(m)) {
    if (!handleRequest(m)) return;
  }
}

// Returns false only for a logout. An unsupported request gets an error reply and the connection
// stays open.
bool TdsSession::handleRequest(const TdsMessage& m) {
  switch (m.type) {
    case PacketType::ATTENTION:
      // Always answered, even when the whole reply had gone out before the
      // attention arrived: the client waits for this DONE to resynchronise.
      acknowledgeAttention();
      return true;
    case PacketType::QUERY_42:
      // The whole payload of this packet type is SQL text, with no token or length in front.
      runBatch(m.payload);
      return true;
    case PacketType::BULK:
      runBulk(m.payload);
      return true;
    case PacketType::NORMAL:
      break;
    default:
      sendError(MSG_UNSUPPORTED, SEVERITY_ERROR,
                "unsupported packet type " + std::to_string(m.type));
      return true;
  }
  // An empty payload is treated as token 0 and ends in the unsupported token error below.
  uint8_t token = m.payload.empty() ? 0 : static_cast<uint8_t>(m.payload[0]);
  if (token == Token::LOGOUT) {
    std::string reply;
    TokenWriter(reply).done(Token::DONE, 0, 0);
    writer_.append(reply);
    writer_.endMessage();
    return false;
  }
  // Six bytes are the token, the length and the status, so shorter payloads have no complete
  // header.
  if (token == Token::LANGUAGE && m.payload.size() >= 6) {
    // 0x21 <length32> <status8> <text>; the length counts the status byte. Any
    // parameter tokens after the text are not used by language batches here.
    size_t length = readU32(m.payload, 1);
    // For the text select 1, the length is 9 and the payload 14 bytes, so available is 9 and eight
    // characters are taken from offset 6. A length of 0 or beyond the payload is replaced by what
    // is there, which also keeps length - 1 from wrapping.
    size_t available = m.payload.size() - 5;
    if (length < 1 || length > available) length = available;
    runBatch(m.payload.substr(6, length - 1));
    return true;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", token);
  sendError(MSG_UNSUPPORTED, SEVERITY_ERROR, std::string("unsupported request token ") + hex);
  return true;
}

// The lambda lets the stream ask for the transaction state while it is sending, and it copes with
// a null session.
ReplyStream TdsSession::reply() {
  return ReplyStream(writer_, reader_, serverName_, database_,
                     [this] { return session_ && session_->inTransaction(); });
}

void TdsSession::runBatch(const std::string& sql) {
  ReplyStream out = reply();
  BatchOutcome outcome;
  // Lets the interrupt check see this reply. The pointer refers to a local object, so each way out
  // of the function clears it first.
  reply_ = &out;
  try {
    outcome = session_->execute(sql, out);
  } catch (const std::exception& e) {
    reply_ = nullptr;
    // If nothing has been sent, the error can be a complete reply by itself. Otherwise it is added
    // to the reply already begun as one more failed statement, so that the client still gets a
    // properly finished reply.
    if (!out.started()) {
      sendError(MSG_UNSUPPORTED, SEVERITY_ERROR, std::string("internal error: ") + e.what());
      return;
    }
    StatementResult failed;
    failed.failed = true;
    failed.messages.push_back(Message{MSG_UNSUPPORTED, 1, SEVERITY_ERROR,
                                      std::string("internal error: ") + e.what(), "", 1});
    out.statement(failed);
    // execute() threw before it could return an outcome, so the transaction state is asked from
    // the session.
    outcome.inTransaction = session_->inTransaction();
  }
  reply_ = nullptr;
  // Keeps the columns announced by an insert bulk for the BULK message that follows.
  bulkColumns_ = out.bulkColumns();
  out.finish(outcome.inTransaction, outcome.interrupted);
}

void TdsSession::runBulk(const std::string& payload) {
  std::optional<std::vector<Column>> columns;
  // The swap leaves the member empty, so one insert bulk allows one BULK message and a second is
  // refused. Moving from the optional would leave it engaged.
  columns.swap(bulkColumns_);
  if (!columns) {
    sendError(MSG_UNSUPPORTED, SEVERITY_ERROR, "bulk rows without a preceding insert bulk");
    return;
  }
  StatementResult result;
  try {
    // All rows are decoded before any is inserted, so a malformed payload never reaches the
    // engine. An EncodeError keeps its own message number.
    std::vector<Row> rows = BulkRowDecoder(*columns).decode(payload);
    result = session_->bulkInsert(rows);
  } catch (const EncodeError& e) {
    result.failed = true;
    result.messages.push_back(Message{e.number(), 1, SEVERITY_ERROR, e.what(), "", 1});
  } catch (const std::exception& e) {
    result.failed = true;
    result.messages.push_back(Message{MSG_UNSUPPORTED, 1, SEVERITY_ERROR,
                                      std::string("internal error: ") + e.what(), "", 1});
  }
  ReplyStream out = reply();
  out.statement(result);
  // Asked after the insert, so the reply gives the state the insert left behind.
  out.finish(session_->inTransaction(), false);
}

// Wraps the error as the result of a failed statement, so it takes the same path to the client as
// an SQL error.
void TdsSession::sendError(int number, int severity, const std::string& text) {
  StatementResult failed;
  failed.failed = true;
  failed.messages.push_back(Message{number, 1, static_cast<uint8_t>(severity), text, "", 1});
  ReplyStream out = reply();
  out.statement(failed);
  out.finish(false, false);
}

// Bypasses ReplyStream, because the answer is a lone DONE with the attention bit and no statement
// result.
void TdsSession::acknowledgeAttention() {
  std::string done;
  TokenWriter(done).done(Token::DONE, DoneStatus::ATTENTION, 0);
  writer_.append(done);
  writer_.endMessage();
}

}  // namespace dbs::tds
