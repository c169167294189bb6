/*
 * Keeps the elements in a vector in order of insertion and a map from key to vector position, so
 * look-up by key and by index both reach the same entry. Each change must update the two together.
 */
#include "utilHASH.h"

#include <cstdlib>

void utilDeleteEl(void* element) { std::free(element); }

utilHASH::utilHASH(utilHASH_DEL_FCT deleteFct) : deleteFct_(deleteFct) {}

utilHASH::~utilHASH() { Clear(); }

void utilHASH::release(void* element) const {
  if (deleteFct_ != nullptr && element != nullptr) deleteFct_(element);
}

vrmCOMPL_STAT utilHASH::AddEl(const char* key, void* element) {
  if (key == nullptr || *key == '\0' || element == nullptr) return vrmFAILURE;
  auto found = positions_.find(key);
  if (found != positions_.end()) {
    void*& stored = entries_[found->second].second;
    // Storing the same pointer again must not release it, or the table would hold a freed element.
    if (stored != element) release(stored);
    stored = element;
    return vrmSUCCESS;
  }
  // The size before the append is the index the new entry will get.
  positions_.emplace(key, entries_.size());
  entries_.emplace_back(key, element);
  return vrmSUCCESS;
}

vrmCOMPL_STAT utilHASH::GetEl(const char* key, void** element) const {
  if (key == nullptr || element == nullptr) return vrmFAILURE;
  auto found = positions_.find(key);
  if (found == positions_.end()) return vrmFAILURE;
  *element = entries_[found->second].second;
  return vrmSUCCESS;
}

vrmCOMPL_STAT utilHASH::DelEl(const char* key) {
  if (key == nullptr) return vrmFAILURE;
  auto found = positions_.find(key);
  if (found == positions_.end()) return vrmFAILURE;
  size_t position = found->second;
  release(entries_[position].second);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  positions_.erase(found);
  // Entries behind the removed one have moved down by one: after deleting position 0, a key mapped
  // to 1 must map to 0. This makes deletion linear in the table size.
  for (auto& entry : positions_)
    if (entry.second > position) --entry.second;
  return vrmSUCCESS;
}

vrmCOMPL_STAT utilHASH::GetElByIndex(int index, void** element, const char** key) const {
  if (element == nullptr || index < 0 || index >= NoOfEl()) return vrmFAILURE;
  *element = entries_[static_cast<size_t>(index)].second;
  // The key points into the table's own string, so it is valid only until the table changes.
  if (key != nullptr) *key = entries_[static_cast<size_t>(index)].first.c_str();
  return vrmSUCCESS;
}

void utilHASH::Clear() {
  for (auto& entry : entries_) release(entry.second);
  entries_.clear();
  positions_.clear();
}
