#pragma once

#include <string>

// The exchange between libkesmo and the stand-in archive server: one HTTP POST to
// /kesmo/<command code> per call, the parameters in the query string, a file (if
// any) as the body. The answer is always HTTP 200 once the server has handled the
// request; its outcome travels in X-Kesmo-* headers whose values are
// percent-encoded, and a retrieved file travels as the body.
namespace KesmoWire {

extern const char* const PATH_PREFIX;        // "/kesmo/"
extern const char* const CLIENT_HEADER;      // client id of the caller
extern const char* const FILE_NAME_HEADER;   // name of the uploaded or retrieved file
extern const char* const ERROR_CODE_HEADER;  // decimal kesmoSTAT_* value
extern const char* const STATUS_HEADER;
extern const char* const STATE_HEADER;
extern const char* const SUB_STATE_HEADER;
extern const char* const VERSION_HEADER;
extern const char* const HOST_ID_HEADER;
extern const char* const DATE_HEADER;
extern const char* const MESSAGE_HEADER;
extern const char* const REPLY_HEADER_PREFIX;  // followed by the reply line's index

// Every byte outside [A-Za-z0-9._~-] as %XX, so any text fits on one header line.
std::string encode(const std::string& text);
// The reverse; a malformed escape is kept as it stands.
std::string decode(const std::string& text);

// A name the archive may store as one path component: not empty, no "/", no "..",
// no control character.
bool isSafeName(const std::string& name);

}  // namespace KesmoWire
