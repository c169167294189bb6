/*
 * Keeps an array of untyped pointers that grows by a fixed number of slots, with a stable sort and
 * a binary search over it. Appending is an insert at the end, and both create the array when the
 * list pointer is still null. eptr_search relies on the items already being in the order of its
 * comparison, whether from eptr_sort or from inserting at the positions it reports.
 */
#include "gelderEptr.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// realloc leaves the old block alone on failure, so the list changes only once the new slots
// exist.
int grow(EPTR* list) {
  int wanted = list->e_allocd + list->e_increment;
  void** slots = static_cast<void**>(realloc(list->e_pointer, sizeof(void*) * wanted));
  if (!slots) return -1;
  list->e_pointer = slots;
  list->e_allocd = wanted;
  return 0;
}

using Compare = int (*)(const void*, const void*);

// Merge sort: a right-hand item moves ahead only when the left one compares above it.
void mergeSort(void** items, void** scratch, int n, Compare compare) {
  if (n < 2) return;
  int half = n / 2;
  mergeSort(items, scratch, half, compare);
  // Both halves can share one scratch area because the first has copied its result back before the
  // second starts.
  mergeSort(items + half, scratch, n - half, compare);
  int left = 0;
  int right = half;
  int out = 0;
  while (left < half && right < n) {
    if (compare(items[left], items[right]) > 0) {
      scratch[out++] = items[right++];
    } else {
      scratch[out++] = items[left++];
    }
  }
  while (left < half) scratch[out++] = items[left++];
  while (right < n) scratch[out++] = items[right++];
  memcpy(items, scratch, sizeof(void*) * n);
}

}  // namespace

int eptr_alloc(EPTR** list, int increment) {
  EPTR* made = static_cast<EPTR*>(calloc(1, sizeof(EPTR)));
  if (!made) return -1;
  made->e_increment = increment > 0 ? increment : 1;
  *list = made;
  return 0;
}

int eptr_insert_at(EPTR** list, int position, void* item) {
  if (!*list && eptr_alloc(list, 16) != 0) return -1;
  EPTR* l = *list;
  if (position < 0 || position > l->e_used) return -1;
  if (l->e_used == l->e_allocd && grow(l) != 0) return -1;
  // The two ranges overlap, hence memmove; inserting at e_used moves nothing.
  memmove(l->e_pointer + position + 1, l->e_pointer + position,
          sizeof(void*) * (l->e_used - position));
  l->e_pointer[position] = item;
  ++l->e_used;
  return 0;
}

int eptr_insert(EPTR** list, void* item) {
  return eptr_insert_at(list, *list ? (*list)->e_used : 0, item);
}

void eptr_sort(EPTR* list, int (*compare)(const void* a, const void* b)) {
  if (!list || list->e_used < 2) return;
  std::vector<void*> scratch(list->e_used);
  mergeSort(list->e_pointer, scratch.data(), list->e_used, compare);
}

// The comparison gets the item first and the key second, and must answer negative, zero or
// positive. With 10, 20, 30 and key 25, mid is 1, then 2, and the search ends with *position 2.
// Among equal items the one that mid meets first is returned.
int eptr_search(const EPTR* list, const void* key, int (*compare)(const void* a, const void* b),
                int* position) {
  int low = 0;
  int high = list ? list->e_used : 0;
  while (low < high) {
    int mid = low + (high - low) / 2;
    int c = compare(list->e_pointer[mid], key);
    if (c == 0) {
      if (position) *position = mid;
      return mid;
    }
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (position) *position = low;
  return -1;
}

void eptr_free(EPTR** list) {
  if (!list || !*list) return;
  free((*list)->e_pointer);
  free(*list);
  *list = nullptr;
}
