/*
 * Defines the path and header names of the exchange and the percent-encoding that carries text
 * through it. encode turns each byte outside a small set into %XX, and decode undoes it, taking
 * hex digits of either case.
 */
#include "KesmoWire.h"

#include <cctype>

namespace KesmoWire {

const char* const PATH_PREFIX = "/kesmo/";
const char* const CLIENT_HEADER = "X-Kesmo-Client";
const char* const FILE_NAME_HEADER = "X-Kesmo-File-Name";
const char* const ERROR_CODE_HEADER = "X-Kesmo-Error-Code";
const char* const STATUS_HEADER = "X-Kesmo-Status";
const char* const STATE_HEADER = "X-Kesmo-State";
const char* const SUB_STATE_HEADER = "X-Kesmo-Sub-State";
const char* const VERSION_HEADER = "X-Kesmo-Version";
const char* const HOST_ID_HEADER = "X-Kesmo-Host-Id";
const char* const DATE_HEADER = "X-Kesmo-Date";
const char* const MESSAGE_HEADER = "X-Kesmo-Message";
const char* const REPLY_HEADER_PREFIX = "X-Kesmo-Reply-";

std::string encode(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // unsigned char keeps bytes above 0x7F from going negative, which isalnum and the hex index
  // could not take: 0xC3 becomes %C3. A percent sign becomes %25, so decode restores the text
  // exactly.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '~' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives "A", while "%4" and "%zz" are copied as
    // they stand.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool isSafeName(const std::string& name) {
  // Two dots are refused anywhere in the name, so "a..b" fails too.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return false;
  for (const unsigned char c : name) {
    if (std::iscntrl(c)) return false;
  }
  return true;
}

}  // namespace KesmoWire
