/*
 * Parses the "|"-separated configuration into cards grouped by HDU. parse_config_file reads line
 * by line, splits with tokenize, trims with strip and lets fillCard convert the value; an EXTNAME
 * line ends one group and starts the next. The first error ends the parse with a message, leaving
 * the groups finished so far in headers.
 */
#include "PelliskConfig.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

const char* const HIERARCH_PREFIX = "HIERARCH ZEB ";

// Text beyond 79 characters is cut; strncpy adds no terminator then, hence the explicit one.
void copyField(char (&target)[80], const std::string& text) {
  std::strncpy(target, text.c_str(), sizeof target - 1);
  target[sizeof target - 1] = '\0';
}

// Only dotted names change: "PRO.DATASET" becomes "HIERARCH ZEB PRO DATASET", while "ORIGIN" stays
// as it is.
std::string transformKeyword(std::string keyword) {
  if (keyword.find('.') == std::string::npos) return keyword;
  for (char& c : keyword) {
    if (c == '.') c = ' ';
  }
  return HIERARCH_PREFIX + keyword;
}

void printError(const std::string& message) { std::printf("ERROR: %s\n", message.c_str()); }

// Fills c from the fields of one line; false (after the message) for a bad type
// or logical value.
bool fillCard(card& c, const std::vector<std::string>& fields) {
  const std::string keyword = transformKeyword(fields[0]);
  const std::string& type = fields[1];
  const std::string& value = fields[2];
  // Zeroes the value members that the chosen type does not set.
  c = card{};
  copyField(c.keyword, keyword);
  copyField(c.svalue, value);
  if (fields.size() > 3) copyField(c.comment, fields[3]);
  if (type == "STRING") {
    c.type = STRING;
  } else if (type == "LOGICAL") {
    c.type = LOGICAL;
    if (value == "T") {
      c.lvalue = 1;
    } else if (value == "F") {
      c.lvalue = 0;
    } else {
      printError("Invalid logical value " + value + " for keyword " + keyword);
      return false;
    }
  } else if (type == "INT") {
    c.type = INT;
    const long v = std::strtol(value.c_str(), nullptr, 10);
    // Clamps where long is wider than int: 3000000000 becomes 2147483647.
    c.ivalue = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  } else if (type == "DOUBLE") {
    c.type = DOUBLE;
    c.dvalue = std::strtod(value.c_str(), nullptr);
  } else {
    printError("Unsupported type " + type + " for keyword " + keyword);
    return false;
  }
  return true;
}

}  // namespace

void tokenize(const std::string& text, std::vector<std::string>& tokens,
              const std::string& delimiters) {
  // Empty fields yield no token: "A||B" split at "|" gives just A and B.
  std::string::size_type start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const std::string::size_type end = text.find_first_of(delimiters, start);
    tokens.push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
}

void strip(std::string& text) {
  const std::string::size_type first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // The tail goes first, as erasing the front would shift the positions. first was found, so
  // find_last_not_of finds a character too.
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

int parse_config_file(const char* path, multiExtensionHeader& headers, std::ostream& fileList,
                      std::vector<std::string>* paths) {
  std::ifstream in(path);
  if (!in) {
    printError(std::string("Could not open file ") + path);
    return -1;
  }
  header current;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    strip(line);
    if (line.empty()) continue;

    std::vector<std::string> fields;
    tokenize(line, fields, "|");
    for (auto& f : fields) strip(f);
    // fillCard reads fields 0 to 2 (keyword, type, value) without a check of its own; the fourth,
    // the comment, is optional.
    if (fields.size() < 3) {
      printError("Could not parse line: " + line);
      return -1;
    }

    if (fields[0] == "EXTNAME") {
      // Pushed even when empty, so that a file starting with EXTNAME still has element 0 for the
      // primary HDU and the k-th file keeps index k.
      headers.push_back(current);
      current.clear();
      char resolved[4096];
      // An unresolved file would leave every later extension's cards one HDU early.
      if (realpath(fields[2].c_str(), resolved) == nullptr) {
        printError("Could not resolve file " + fields[2]);
        return -1;
      }
      fileList << ' ' << resolved;
      if (paths != nullptr) paths->push_back(resolved);
    }

    card c;
    if (!fillCard(c, fields)) return -1;
    // The EXTNAME card thus opens its own group, where add_qc_keywords takes it as the signal to
    // move to that file's HDU.
    current.push_back(c);
  }
  // No EXTNAME follows the last group to push it.
  if (!current.empty()) headers.push_back(current);
  return 0;
}
