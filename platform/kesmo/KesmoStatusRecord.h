#pragma once

#include <map>
#include <string>

#include "kesmo.h"

// Filling kesmoSTATUS records, inside the library.
namespace KesmoStatusRecord {

// Clears every field; reply pointers are nulled, not freed (the caller owns them).
void clear(kesmoSTATUS* status);

// Copies text into a fixed buffer, cut to fit.
void copyText(char* buffer, std::size_t size, const std::string& text);

// A failure found on this side of the exchange: code, log code and text.
void localFailure(kesmoSTATUS* status, int code, const char* logCode, const std::string& text);

// The server's answer, from its X-Kesmo-* headers (names in lower case, values
// decoded); withReplies also copies the reply lines into replyData.
void fromAnswer(kesmoSTATUS* status, const std::map<std::string, std::string>& headers,
                bool withReplies);

}  // namespace KesmoStatusRecord
