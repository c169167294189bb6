// The raw-data subscriber's table from archive names to new names: one line per
// renamed frame, "archive renamed", each the night directory and the base name without
// its suffix. The file lies in $QUZ_LOG and is only appended to.
#pragma once

#include <cstdio>

class LookupTable {
 public:
  LookupTable(const char* basename, bool write);
  ~LookupTable();
  LookupTable(const LookupTable&) = delete;
  LookupTable& operator=(const LookupTable&) = delete;

  // Appends one line; ignored when the file could not be opened.
  int add(const char* dpId, const char* renamedFile);
  bool isOpen() const { return fp_ != nullptr; }

 private:
  FILE* fp_;
  char dpId_[1024];
  char renamedFile_[1024];
};
