#pragma once

#include <map>
#include <string>
#include <vector>

#include "SimOptions.h"

// One pass over the shared directory answers every new label and request file.
// Files already answered are remembered by marker files in the state directory, so
// that a pass after a restart (or a run with --once) does not answer them twice.
class TapeSimulator {
 public:
  explicit TapeSimulator(const SimOptions& options);

  // Creates the directories both sides use; false with a reason.
  bool prepare(std::string& reason);
  void pass();

  static std::string decodeKey(const std::string& key);

 private:
  void archive(const std::string& labelName);
  void deliver(const std::string& requestName);
  // Why the file request cannot be served, or "" after delivering it.
  std::string deliverOne(const std::string& encodedKey, const std::string& linkName);
  void forgetAnswered(const std::string& kind, const std::string& dir);
  bool answered(const std::string& kind, const std::string& name) const;
  void markAnswered(const std::string& kind, const std::string& name) const;
  // Writes under a temporary name in the state directory, then renames into place.
  bool writeAtomically(const std::string& path, const std::string& content) const;
  bool copyAtomically(const std::string& from, const std::string& to) const;
  static std::vector<std::pair<std::string, std::string>> readPairs(const std::string& path);
  static std::vector<std::string> entries(const std::string& dir, const std::string& suffix);

  SimOptions options_;
  mutable unsigned long tempCounter_ = 0;
};
