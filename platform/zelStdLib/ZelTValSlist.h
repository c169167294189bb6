// Value list of libZelStd: holds copies of its elements in order; elements keep their
// place (and references to them stay valid) while others are added or removed.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>

#include "ZelStd.h"

template <class T>
class ZelTValSlist {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t entries() const { return items_.size(); }
  bool isEmpty() const { return items_.empty(); }

  void append(const T& value) { items_.push_back(value); }
  void insert(const T& value) { items_.push_back(value); }
  void prepend(const T& value) { items_.push_front(value); }
  void clear() { items_.clear(); }

  // Checked access by position: ZelStd::IndexError outside 0..entries()-1.
  T& at(size_t index) { return *position(index); }
  const T& at(size_t index) const { return *position(index); }
  T& operator[](size_t index) { return at(index); }
  const T& operator[](size_t index) const { return at(index); }
  T& first() { return at(0); }
  T& last() {
    ZelStd::checkIndex(0, items_.size());
    return items_.back();
  }

  // Removes and returns the first element.
  T get() {
    ZelStd::checkIndex(0, items_.size());
    T value = items_.front();
    items_.pop_front();
    return value;
  }
  void removeAt(size_t index) { items_.erase(position(index)); }

  bool contains(const T& value) const { return index(value) != npos; }
  size_t index(const T& value) const {
    size_t i = 0;
    for (const T& item : items_) {
      if (item == value) return i;
      ++i;
    }
    return npos;
  }

 private:
  typename std::list<T>::iterator position(size_t index) {
    ZelStd::checkIndex(index, items_.size());
    return std::next(items_.begin(), static_cast<std::ptrdiff_t>(index));
  }
  typename std::list<T>::const_iterator position(size_t index) const {
    ZelStd::checkIndex(index, items_.size());
    return std::next(items_.begin(), static_cast<std::ptrdiff_t>(index));
  }

  std::list<T> items_;
};
