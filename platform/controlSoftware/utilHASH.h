// Hash table of the control-software library: elements (pointers) keyed by text,
// also reachable by position in the order in which their keys were first added.
// The table owns its elements and releases them with the deletion function given at
// construction (none: the caller keeps ownership).
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vrmTypes.h"

typedef void (*utilHASH_DEL_FCT)(void* element);

// Deletion function for elements allocated with malloc.
void utilDeleteEl(void* element);

class utilHASH {
 public:
  explicit utilHASH(utilHASH_DEL_FCT deleteFct = nullptr);
  ~utilHASH();
  utilHASH(const utilHASH&) = delete;
  utilHASH& operator=(const utilHASH&) = delete;

  // Stores element under key; an element already stored under key is released and
  // replaced (keeping its position). vrmFAILURE for a null or empty key or a null
  // element, which then stays the caller's.
  vrmCOMPL_STAT AddEl(const char* key, void* element);
  // The element stored under key; vrmFAILURE (element untouched) when there is none.
  vrmCOMPL_STAT GetEl(const char* key, void** element) const;
  // Releases and removes the element of key; vrmFAILURE when there is none.
  vrmCOMPL_STAT DelEl(const char* key);
  int NoOfEl() const { return static_cast<int>(entries_.size()); }
  // The element at position index (0 = first added); vrmFAILURE outside the table.
  vrmCOMPL_STAT GetElByIndex(int index, void** element, const char** key = nullptr) const;
  // Releases and removes every element.
  void Clear();

 private:
  void release(void* element) const;

  utilHASH_DEL_FCT deleteFct_;
  std::vector<std::pair<std::string, void*>> entries_;
  std::unordered_map<std::string, size_t> positions_;
};
