// The test journal: one line per entry, "spid<TAB>kind<TAB>text", kind "batch"
// (as received) or "sql" (a statement as run on SQLite); newline, tab and
// backslash in the text are written as \n, \t and \\. Appended and flushed per
// entry under a mutex so that readers see whole lines.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace dbs {

class Journal {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  explicit Journal(const std::string& path);
  void write(int spid, const char* kind, const std::string& text);
  static std::string escape(const std::string& text);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::mutex mutex_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace dbs
