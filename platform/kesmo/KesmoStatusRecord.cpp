/*
 * Fills and releases kesmoSTATUS records, either from a server's decoded headers or from a failure
 * found locally. Text is cut to fit the record's fixed buffers, while reply lines are heap copies
 * that stay with the record until kesmoFreeStatus. A record that holds replies has to go through
 * kesmoFreeStatus before clear, which would lose the pointers.
 */
#include "KesmoStatusRecord.h"

#include <cstdlib>
#include <cstring>

#include "KesmoWire.h"

namespace {

// Changes ASCII letters only, just as onHeader does for the keys of the header map, so lookups
// match whatever the locale.
std::string lower(const std::string& text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string header(const std::map<std::string, std::string>& headers, const char* name) {
  const auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

}  // namespace

namespace KesmoStatusRecord {

void clear(kesmoSTATUS* status) { std::memset(status, 0, sizeof(*status)); }

void copyText(char* buffer, std::size_t size, const std::string& text) {
  // size must be at least 1, since size - 1 would wrap at 0. With size 8, a text of ten bytes
  // keeps its first seven plus the terminator.
  const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Leaves hostId and replyData as they are. The message begins with the log code, and the message
// is where kesmoLogCodeInStatus searches.
void localFailure(kesmoSTATUS* status, int code, const char* logCode, const std::string& text) {
  status->errorCode = code;
  copyText(status->date, sizeof(status->date), kesmoGenIsoTime(3));
  copyText(status->status, sizeof(status->status), "FAILURE");
  copyText(status->state, sizeof(status->state), "ERROR");
  copyText(status->subState, sizeof(status->subState), logCode);
  copyText(status->version, sizeof(status->version), kesmoVersion());
  copyText(status->message, sizeof(status->message), std::string(logCode) + ": " + text);
}

void fromAnswer(kesmoSTATUS* status, const std::map<std::string, std::string>& headers,
                bool withReplies) {
  const std::string code = header(headers, KesmoWire::ERROR_CODE_HEADER);
  char* end = nullptr;
  const long value = std::strtol(code.c_str(), &end, 10);
  // The number must fill the whole value: "12x" stops at x and counts as no status, as does a
  // missing header. Other missing headers merely leave their field empty.
  if (code.empty() || *end != '\0') {
    localFailure(status, kesmoSTAT_ERR_COMM, kesmoLOG_COMM,
                 "the server's answer carries no status");
    return;
  }
  status->errorCode = static_cast<int>(value);
  copyText(status->date, sizeof(status->date), header(headers, KesmoWire::DATE_HEADER));
  copyText(status->hostId, sizeof(status->hostId), header(headers, KesmoWire::HOST_ID_HEADER));
  copyText(status->status, sizeof(status->status), header(headers, KesmoWire::STATUS_HEADER));
  copyText(status->state, sizeof(status->state), header(headers, KesmoWire::STATE_HEADER));
  copyText(status->subState, sizeof(status->subState),
           header(headers, KesmoWire::SUB_STATE_HEADER));
  copyText(status->version, sizeof(status->version), header(headers, KesmoWire::VERSION_HEADER));
  copyText(status->message, sizeof(status->message), header(headers, KesmoWire::MESSAGE_HEADER));
  if (!withReplies) return;
  for (int i = 0; i < kesmoREPLY_MAX - 1; ++i) {
    const auto found = headers.find(lower(KesmoWire::REPLY_HEADER_PREFIX + std::to_string(i)));
    if (found == headers.end()) break;
    status->replyData[i] = strdup(found->second.c_str());
  }
}

}  // namespace KesmoStatusRecord

extern "C" {

int kesmoSuccess(const kesmoSTATUS* status) {
  return status != nullptr && status->errorCode == kesmoSTAT_SUCCESS;
}

int kesmoLogCodeInStatus(const kesmoSTATUS* status, const char* logCode) {
  if (status == nullptr || logCode == nullptr || *logCode == '\0') return 0;
  // The message buffer is always terminated by the library; bound the scan anyway.
  const std::string message(status->message, strnlen(status->message, sizeof(status->message)));
  return message.find(logCode) != std::string::npos;
}

void kesmoFreeStatus(kesmoSTATUS* status) {
  if (status == nullptr) return;
  for (char*& reply : status->replyData) {
    std::free(reply);
    // A second call then frees only null pointers, which does nothing.
    reply = nullptr;
  }
}

const char* kesmoVersion(void) { return "KESMO stand-in 1.0"; }

}  // extern "C"
