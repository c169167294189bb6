// Ordered vector of libZelStd: copies of its elements in the order they were
// appended, with indexed access.
#pragma once

#include <cstddef>
#include <vector>

#include "ZelStd.h"

template <class T>
class ZelTValOrderedVector {
 public:
  size_t length() const { return items_.size(); }
  size_t entries() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }
  void append(const T& value) { items_.push_back(value); }
  void insert(const T& value) { items_.push_back(value); }
  void clear() { items_.clear(); }

  // Checked access: ZelStd::IndexError outside 0..length()-1.
  T& operator[](size_t index) {
    ZelStd::checkIndex(index, items_.size());
    return items_[index];
  }
  const T& operator[](size_t index) const {
    ZelStd::checkIndex(index, items_.size());
    return items_[index];
  }
  T& operator()(size_t index) { return (*this)[index]; }

 private:
  std::vector<T> items_;
};
