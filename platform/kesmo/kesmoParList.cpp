#include <cstring>

#include "kesmo.h"

extern "C" {

void kesmoResetParArray(kesmoParList* list) {
  if (list != nullptr) std::memset(list, 0, sizeof(*list));
}

int kesmoAddParAndVal(kesmoParList* list, const char* name, const char* value) {
  if (list == nullptr || name == nullptr || value == nullptr) return -1;
  if (list->count < 0 || list->count >= kesmoPAR_MAX) return -1;
  // A cut parameter would ask for another file, so a text that does not fit is refused.
  if (std::strlen(name) >= kesmoPAR_LEN || std::strlen(value) >= kesmoPAR_LEN) return -1;
  std::strcpy(list->name[list->count], name);
  std::strcpy(list->value[list->count], value);
  ++list->count;
  return 0;
}

}  // extern "C"
