// A pointer array whose items are heap blocks of its own: both are freed with it.
#pragma once

#include <cstdlib>

#include "gelderEptr.h"

struct OwnedEptr {
  EPTR* list = nullptr;
  OwnedEptr() = default;
  OwnedEptr(const OwnedEptr&) = delete;
  OwnedEptr& operator=(const OwnedEptr&) = delete;
  ~OwnedEptr() {
    if (!list) return;
    for (int i = 0; i < list->e_used; ++i) std::free(list->e_pointer[i]);
    eptr_free(&list);
  }
};
