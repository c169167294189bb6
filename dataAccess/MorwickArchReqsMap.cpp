/*
 * Keeps one heap copy of each pending request and points to it from up to four keys. addEntry
 * creates the copy, fileConcerned lends it out, and removeEntry erases its keys and deletes it.
 * The methods here take the lock themselves, so none may be called with it held.
 */
#include "MorwickArchReqsMap.h"

#include <memory>

#include "ZelLog.h"

// The keys are collected first because removeEntry changes the map. The first key of a request
// removes all of it, and its other keys then find nothing and return.
MorwickArchReqsMap::~MorwickArchReqsMap() {
  std::vector<std::string> keys;
  getKeys(keys);
  for (const std::string& key : keys) removeEntry(key);
}

MorwickArchReqsMap& MorwickArchReqsMap::addEntry(MorwickArchiveRequest& archReqObj) {
  std::unique_ptr<MorwickArchiveRequest> request(new MorwickArchiveRequest());
  request->copy(archReqObj);
  const std::string keys[] = {request->getGlobalKey(), request->getLabelFile(),
                              request->getOkStatFile(), request->getErrStatFile()};
  std::lock_guard<std::mutex> lock(mutex_);
  bool entered = false;
  // emplace does not replace a taken key. If just the global key is taken, the request still
  // stands under its three file names; if all four are taken, the unique_ptr deletes the copy.
  for (const std::string& key : keys) {
    if (archReqMap_.emplace(key, request.get()).second) entered = true;
  }
  if (entered) request.release();  // now owned by the map
  return *this;
}

MorwickArchiveRequest* MorwickArchReqsMap::fileConcerned(const std::string& filename) {
  ZEL_LOG_DEBUG(
      "MorwickArchReqsMap::fileConcerned: Checking if key: |%s| is relevant for pending morwick "
      "archive "
      "requests",
      filename.c_str());
  MorwickArchiveRequest* request = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = archReqMap_.find(filename);
    if (found != archReqMap_.end()) request = found->second;
  }
  if (request != nullptr) {
    ZEL_LOG_DEBUG(
        "MorwickArchReqsMap::fileConcerned: Key: |%s| is relevant for pending morwick archive "
        "requests",
        filename.c_str());
  } else {
    ZEL_LOG_DEBUG(
        "MorwickArchReqsMap::fileConcerned: Key: |%s| is not relevant for pending morwick archive "
        "requests",
        filename.c_str());
  }
  // The lock is already released, so the caller must make sure that no other thread removes the
  // request while the pointer is in use.
  return request;
}

MorwickArchReqsMap& MorwickArchReqsMap::removeEntry(const std::string& keyRef) {
  // Callers pass one of the request's own names; it dies with the request below.
  const std::string key = keyRef;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ZEL_LOG_DEBUG(
        "MorwickArchReqsMap::fileConcerned: Checking if key: |%s| is relevant for pending morwick "
        "archive "
        "requests",
        key.c_str());
    const auto found = archReqMap_.find(key);
    if (found == archReqMap_.end()) {
      ZEL_LOG_DEBUG(
          "MorwickArchReqsMap::fileConcerned: Key: |%s| is not relevant for pending morwick "
          "archive "
          "requests",
          key.c_str());
      return *this;
    }
    ZEL_LOG_DEBUG(
        "MorwickArchReqsMap::fileConcerned: Key: |%s| is relevant for pending morwick archive "
        "requests",
        key.c_str());
    MorwickArchiveRequest* request = found->second;
    const std::string keys[] = {request->getGlobalKey(), request->getLabelFile(),
                                request->getOkStatFile(), request->getErrStatFile()};
    for (const std::string& name : keys) {
      ZEL_LOG_DEBUG("Locating/deleting morwick Archive Request with key: %s", name.c_str());
      const auto entry = archReqMap_.find(name);
      // A name another request was entered under first stays with that request.
      if (entry != archReqMap_.end() && entry->second == request) archReqMap_.erase(entry);
    }
    // Deleting under the lock, after the keys are gone, keeps fileConcerned from handing out a
    // deleted request.
    delete request;
  }
  ZEL_LOG_DEBUG("Deleted all entries in connection with reference key: %s", key.c_str());
  return *this;
}

// Appends to keys without clearing it; a request appears once for each key it holds.
MorwickArchReqsMap& MorwickArchReqsMap::getKeys(std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : archReqMap_) keys.push_back(entry.first);
  return *this;
}
