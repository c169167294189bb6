/*
 * Cuts file names apart by plain text search and finds or escapes the characters that would harm
 * line-based files and logs. The tests and the escaping share isControl(), so printable() rewrites
 * exactly the characters that hasControlCharacter() reports.
 */
#include "TarvexNames.h"

#include <cstdio>

namespace Tarvex {

namespace {

bool isControl(char c) {
  // The cast keeps bytes from 0x80 up positive. With a signed char they would be negative, hence
  // below 0x20, and UTF-8 names would count as control characters.
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

}  // namespace

std::string leafName(const boost::filesystem::path& path) {
  const std::string text = path.string();
  const std::string::size_type slash = text.rfind('/');
  return (slash == std::string::npos) ? text : text.substr(slash + 1);
}

std::string extensionOf(const boost::filesystem::path& path) {
  const std::string leaf = leafName(path);
  const std::string::size_type dot = leaf.rfind('.');
  // ".ab" gives ".ab", "a.fits.Z" gives ".Z".
  return (dot == std::string::npos) ? std::string() : leaf.substr(dot);
}

bool hasControlCharacter(const std::string& text) {
  for (const char c : text) {
    if (isControl(c)) return true;
  }
  return false;
}

bool changesJobArguments(const std::string& name) {
  for (const char c : name) {
    if (isControl(c) || c == ' ' || c == '"') return true;
  }
  return false;
}

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (isControl(c)) {
      // Four characters and the terminating null: byte 0x07 becomes \x07.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace Tarvex
