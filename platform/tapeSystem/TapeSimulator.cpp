/*
 * Serves a shared directory in passes: label files move data files into the vault, and request
 * files copy vaulted files out under their link names. Both paths read "name | value" lines,
 * decode the key, check it, and write through a temporary file and a rename. An answer is written
 * before its marker, so a failed answer is tried again in the next pass. prepare must succeed
 * before the first pass, since markers and temporary files need their directories.
 */
#include "TapeSimulator.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const KEY_UNDERSCORE = "&#95;";

// The strict comparison leaves out a file called just ".lab", so archive still has a name after
// cutting off the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A vault name or a link name component: no way out of its directory.
bool safeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Each piece between slashes must pass safeComponent: "C/x" is accepted, while "../../escape" and
// "a//b" are refused. getline yields no empty piece after a final slash, hence the separate test
// at the end.
bool safeLinkName(const std::string& link) {
  if (link.empty() || link[0] == '/') return false;
  std::stringstream parts(link);
  for (std::string part; std::getline(parts, part, '/');) {
    if (!safeComponent(part)) return false;
  }
  return link.back() != '/';
}

}  // namespace

TapeSimulator::TapeSimulator(const SimOptions& options) : options_(options) {}

// "A&#95;1##2" becomes "A_1##2". The loop ends because each replacement shortens the text.
std::string TapeSimulator::decodeKey(const std::string& key) {
  std::string decoded = key;
  for (std::string::size_type at; (at = decoded.find(KEY_UNDERSCORE)) != std::string::npos;) {
    decoded.replace(at, std::string(KEY_UNDERSCORE).size(), "_");
  }
  return decoded;
}

bool TapeSimulator::prepare(std::string& reason) {
  for (const std::string& dir : {options_.base + "/in/.usr", options_.base + "/request",
                                 options_.base + "/out", options_.vault, options_.state + "/tmp",
                                 options_.state + "/labels", options_.state + "/requests"}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The test is whether the directory exists now, so one that was already there is accepted.
    if (!fs::is_directory(dir)) {
      reason = "cannot create " + dir;
      return false;
    }
  }
  return true;
}

void TapeSimulator::pass() {
  // Old markers go first, so a name whose file was gone at this point counts as new when it comes
  // back.
  forgetAnswered("labels", options_.base + "/in");
  forgetAnswered("requests", options_.base + "/request");
  for (const std::string& label : entries(options_.base + "/in", ".lab")) {
    if (!answered("labels", label)) archive(label);
  }
  for (const std::string& request : entries(options_.base + "/request", ".req")) {
    if (!answered("requests", request)) deliver(request);
  }
}

void TapeSimulator::archive(const std::string& labelName) {
  const std::string in = options_.base + "/in";
  // Drops the four characters of ".lab": "A_1##2.lab" belongs to the data file "A_1##2".
  const std::string dataFile = in + "/" + labelName.substr(0, labelName.size() - 4);
  std::string encodedKey;
  std::string volume;
  for (const auto& pair : readPairs(in + "/" + labelName)) {
    if (pair.first == "global_key") encodedKey = pair.second;
    if (pair.first == "virtual_volume") volume = pair.second;
  }
  // The decoded key names the vault file and is looked up in failKeys; the answer repeats the key
  // as the client spelt it.
  const std::string key = decodeKey(encodedKey);
  std::string error;
  // The first failing test gives the reason. The copy is the last condition, so the vault is
  // touched only after the others have passed.
  if (key.empty()) {
    error = "no global key in the label file";
  } else if (!safeComponent(key)) {
    error = "the global key is not a plain name";
  } else if (options_.failKeys.count(key) > 0) {
    error = "archiving refused for this key";
  } else if (!fs::is_regular_file(dataFile)) {
    error = "data file missing";
  } else if (!copyAtomically(dataFile, options_.vault + "/" + key)) {
    error = "cannot write the vault";
  }
  const std::string status = in + "/.usr/" + labelName + (error.empty() ? ".OK" : ".ERR");
  const std::string text = error.empty() ? "OK " + encodedKey + " archived on volume " + volume
                                         : "ERR " + encodedKey + " " + error;
  // Returning here leaves the data file, the label and no marker, so the next pass repeats the
  // whole archiving.
  if (!writeAtomically(status, text)) {
    std::cerr << "tapeSystemSim: cannot answer " << labelName << "\n";
    return;
  }
  if (error.empty()) {
    // The tape system takes the file: only the answer stays for the client.
    std::remove(dataFile.c_str());
    std::remove((in + "/" + labelName).c_str());
  }
  // A refused label stays in place, and this marker stops later passes from answering it again.
  markAnswered("labels", labelName);
  std::cout << "tapeSystemSim: " << text << std::endl;
}

void TapeSimulator::deliver(const std::string& requestName) {
  const std::string path = options_.base + "/request/" + requestName;
  std::string errors;
  std::string encodedKey;
  for (const auto& pair : readPairs(path)) {
    if (pair.first == "global_key") {
      encodedKey = pair.second;
    } else if (pair.first == "link_name") {
      // The key applies to the link_name that follows it and is then cleared, so a second
      // link_name without its own key fails with BAD_KEY.
      const std::string reason = deliverOne(encodedKey, pair.second);
      // Four blank-separated fields: the key is both the third and the second from the end.
      if (!reason.empty()) errors += "ERR " + reason + " " + encodedKey + " undeliverable\n";
      encodedKey.clear();
    }
  }
  // No .ERR file is written when everything was delivered. If writing it fails, the request stays
  // unmarked and its deliveries are repeated.
  if (!errors.empty() && !writeAtomically(path + ".ERR", errors)) {
    std::cerr << "tapeSystemSim: cannot answer " << requestName << "\n";
    return;
  }
  markAnswered("requests", requestName);
  std::cout << "tapeSystemSim: served " << requestName << (errors.empty() ? "" : " with errors")
            << std::endl;
}

std::string TapeSimulator::deliverOne(const std::string& encodedKey, const std::string& linkName) {
  const std::string key = decodeKey(encodedKey);
  // Both names are checked before they become part of a path. The link name is used undecoded, so
  // "C/A&#95;1##2" keeps its escape under out.
  if (!safeComponent(key)) return "BAD_KEY";
  if (!safeLinkName(linkName)) return "BAD_LINK_NAME";
  if (options_.failKeys.count(key) > 0) return "REFUSED";
  const std::string vaulted = options_.vault + "/" + key;
  if (!fs::is_regular_file(vaulted)) return "NOT_IN_VAULT";
  const fs::path target = fs::path(options_.base) / "out" / linkName;
  std::error_code ec;
  // The error code is not examined here: without the directory the rename fails and the result is
  // WRITE_FAILED.
  fs::create_directories(target.parent_path(), ec);
  return copyAtomically(vaulted, target.string()) ? std::string() : "WRITE_FAILED";
}

void TapeSimulator::forgetAnswered(const std::string& kind, const std::string& dir) {
  for (const std::string& marker : entries(options_.state + "/" + kind, "")) {
    if (!fs::exists(dir + "/" + marker))
      std::remove((options_.state + "/" + kind + "/" + marker).c_str());
  }
}

bool TapeSimulator::answered(const std::string& kind, const std::string& name) const {
  return fs::exists(options_.state + "/" + kind + "/" + name);
}

void TapeSimulator::markAnswered(const std::string& kind, const std::string& name) const {
  // Opening the stream creates an empty file, whose existence is the whole record.
  std::ofstream(options_.state + "/" + kind + "/" + name);
}

// The rename makes the complete content appear at once, so a client polling for the file does not
// read half of it. rename does not cross file systems, so the state directory must share one with
// the base and the vault. The process id and the counter keep temporary names apart.
bool TapeSimulator::writeAtomically(const std::string& path, const std::string& content) const {
  const std::string temporary =
      options_.state + "/tmp/" + std::to_string(::getpid()) + "-" + std::to_string(++tempCounter_);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // Closed before the test so that an error in the final flush is seen too.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The whole file is held in memory. An empty source leaves content empty, and an empty file is
// written.
bool TapeSimulator::copyAtomically(const std::string& from, const std::string& to) const {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  return writeAtomically(to, content.str());
}

std::vector<std::pair<std::string, std::string>> TapeSimulator::readPairs(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first bar only: "time_duration | T | T" gives the value "T | T". Lines without
    // a bar, such as section headings, are skipped.
    const std::string::size_type bar = line.find(" | ");
    if (bar == std::string::npos) continue;
    pairs.emplace_back(line.substr(0, bar), line.substr(bar + 3));
  }
  return pairs;
}

std::vector<std::string> TapeSimulator::entries(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (suffix.empty() || endsWith(name, suffix)) {
      if (it->is_regular_file(ec)) names.push_back(name);
    }
  }
  // Directory order is unspecified; sorting makes the order of answers repeatable.
  std::sort(names.begin(), names.end());
  return names;
}
