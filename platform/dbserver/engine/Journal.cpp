/*
 * Appends entries to a text file, escaping each text so that one entry stays on one line.
 */
#include "Journal.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dbs {

Journal::Journal(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
  if (!file_) throw std::runtime_error("cannot open journal " + path + ": " + std::strerror(errno));
}

std::string Journal::escape(const std::string& text) {
  std::string r;
  r.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') {
      r += "\\n";
    } else if (c == '\t') {
      r += "\\t";
    } else if (c == '\\') {
      // Doubling the backslash keeps a real newline apart from a backslash followed by n in the
      // text.
      r += "\\\\";
    } else {
      r += c;
    }
  }
  return r;
}

void Journal::write(int spid, const char* kind, const std::string& text) {
  std::string line = std::to_string(spid) + "\t" + kind + "\t" + escape(text) + "\n";
  // The line is complete before the lock, which covers only writing and flushing.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_.get());
  std::fflush(file_.get());
}

}  // namespace dbs
