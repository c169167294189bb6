// Growable arrays of pointers. The array owns only its slots, never the items.
#pragma once

struct EPTR {
  void** e_pointer;
  int e_used;
  int e_allocd;
  int e_increment;
};

// Creates an empty array growing by `increment` slots (at least 1). 0, or -1 when
// memory is exhausted.
int eptr_alloc(EPTR** list, int increment);

// Appends item, creating the array on first use (*list null). 0 or -1.
int eptr_insert(EPTR** list, void* item);

// Inserts item at position (0 .. e_used). 0 or -1.
int eptr_insert_at(EPTR** list, int position, void* item);

// Stable sort of the items; compare(a, b) > 0 means a belongs after b, and nothing
// else of its result is used, so a comparison answering only 1 or 0 is enough.
void eptr_sort(EPTR* list, int (*compare)(const void* a, const void* b));

// Binary search of a sorted array: the index of an item comparing equal, else -1 with
// *position where it would be inserted.
int eptr_search(const EPTR* list, const void* key, int (*compare)(const void* a, const void* b),
                int* position);

// Frees the array (not the items) and nulls *list.
void eptr_free(EPTR** list);
