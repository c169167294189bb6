#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MorwickArchiveRequest.h"

// The pending tape archive requests of an agent process, shared by its threads.
// Each request stands under its global key, label file and both status file names,
// so whatever file the status check finds leads to it.
//
// Invariant: a request stands only under keys taken from its own four names and is
// deleted exactly once, when the last of them leaves the map.
class MorwickArchReqsMap {
 public:
  static const unsigned MAPPINGS_PER_REQ = 4;

  MorwickArchReqsMap() = default;
  ~MorwickArchReqsMap();
  MorwickArchReqsMap(const MorwickArchReqsMap&) = delete;
  MorwickArchReqsMap& operator=(const MorwickArchReqsMap&) = delete;

  // Enters a copy of the request's names (not its status); a key already taken
  // keeps its earlier request.
  MorwickArchReqsMap& addEntry(MorwickArchiveRequest& archReqObj);
  // The request stored under the key, or null. Valid until removeEntry removes it.
  MorwickArchiveRequest* fileConcerned(const std::string& filename);
  // Removes the whole request reached through key.
  MorwickArchReqsMap& removeEntry(const std::string& key);
  MorwickArchReqsMap& getKeys(std::vector<std::string>& keys);
  // Requests pending; read without the lock, as a quick test only.
  unsigned size() const { return static_cast<unsigned>(archReqMap_.size() / MAPPINGS_PER_REQ); }
  std::map<std::string, MorwickArchiveRequest*>& getMap() { return archReqMap_; }

 private:
  std::map<std::string, MorwickArchiveRequest*> archReqMap_;
  std::mutex mutex_;  // guards archReqMap_ in addEntry, fileConcerned and removeEntry
};
