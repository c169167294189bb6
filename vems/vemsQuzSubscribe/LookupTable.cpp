#include "LookupTable.h"

#include <cstdlib>
#include <string>

#include "merrowMessages.h"

LookupTable::LookupTable(const char* basename, bool write) : fp_(nullptr), dpId_{}, renamedFile_{} {
  const char* dir = std::getenv("QUZ_LOG");
  const std::string path = std::string(dir ? dir : ".") + "/" + (basename ? basename : "");
  fp_ = std::fopen(path.c_str(), write ? "a" : "r");
  if (fp_ == nullptr) sys_error("can't open file: ", path.c_str());
}

LookupTable::~LookupTable() {
  if (fp_ != nullptr) std::fclose(fp_);
}

int LookupTable::add(const char* dpId, const char* renamedFile) {
  if (fp_ == nullptr) return 1;
  // One write per line, flushed at once: a reader never sees half a line.
  std::fprintf(fp_, "%s %s\n", dpId, renamedFile);
  return std::fflush(fp_) == 0 ? 0 : 1;
}
