/*
 * Finds a configuration by name along a directory list, loads its meaningful lines into one
 * process-wide reader and later replays them to callers. config_open stores the lines unsplit with
 * their line numbers; config_get splits a copy of each entry and passes the tokens of matching
 * ones to a handler. An open must succeed before config_get can deliver entries, and failures
 * leave their text in gc_msg.
 */
#include "gelderConfig.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gelderStr.h"

char gc_msg[MSG_SIZE];

namespace {

// Bounded like the tools' own line readers.
constexpr int MAX_TOKENS = 64;

struct Entry {
  int line;
  std::string text;
};

// The open configuration (one at a time, see the header).
struct Reader {
  bool open = false;
  char path[PATH_MAX] = "";
  std::vector<Entry> entries;
} reader;

void setMessage(const std::string& text) {
  msg_clear(gc_msg);
  msg_append(gc_msg, text.c_str());
}

// An empty list element means the current directory, so "a::b" tries a, then ., then b. A file
// counts as found when it can be opened for reading; the result is empty when nothing matched.
std::string findConfiguration(const char* name) {
  const char* list = getenv("GC_CONFIG_PATH");
  std::string dirs = list && *list ? list : ".";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    std::ifstream probe(candidate);
    if (probe) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

}  // namespace

int config_open(const char* name, char** fileName) {
  // Closing first means that a failed open leaves no configuration open, not the previous one.
  config_close();
  if (!name || !*name || strchr(name, '/')) {
    setMessage(std::string("Configuration name `") + (name ? name : "") + "' is not valid.");
    return -1;
  }
  std::string path = findConfiguration(name);
  if (path.empty()) {
    setMessage(std::string("Configuration `") + name + "' not found in GC_CONFIG_PATH.");
    return -1;
  }
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    reader.entries.push_back({number, line});
  }
  snprintf(reader.path, sizeof reader.path, "%s", path.c_str());
  reader.open = true;
  if (fileName) *fileName = reader.path;
  return 0;
}

int config_get(const char* keyword, CONFIG_HANDLER handler) {
  if (!reader.open) {
    setMessage("No configuration is open.");
    return -1;
  }
  bool found = false;
  for (const Entry& entry : reader.entries) {
    // strtokens writes NULs into its text, so it gets a copy and the entry stays whole for later
    // calls and for the message below.
    std::vector<char> text(entry.text.begin(), entry.text.end());
    text.push_back('\0');
    char* tokens[MAX_TOKENS];
    int count = 0;
    strtokens(text.data(), MAX_TOKENS, tokens, &count);
    if (count == 0 || strcmp(tokens[0], keyword) != 0) continue;
    found = true;
    // The first rejected entry ends the walk; what the handler did with earlier entries is not
    // undone.
    if (handler(count, tokens) != 1) {
      setMessage("Entry `" + entry.text + "' at line " + std::to_string(entry.line) + " of `" +
                 reader.path + "' is not valid.");
      return -4;
    }
  }
  if (!found) {
    setMessage(std::string("No `") + keyword + "' entry in `" + reader.path + "'.");
    return -3;
  }
  return 0;
}

void config_close() {
  reader.open = false;
  reader.entries.clear();
}
