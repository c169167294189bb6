/*
 * Supplies the bounds test and its exception, whose message gives both index and length; an empty
 * container rejects index 0.
 */
#include "ZelStd.h"

#include <string>

namespace ZelStd {

IndexError::IndexError(size_t index, size_t length)
    : std::out_of_range("index " + std::to_string(index) + " out of range for length " +
                        std::to_string(length)) {}

void checkIndex(size_t index, size_t length) {
  if (index >= length) throw IndexError(index, length);
}

}  // namespace ZelStd
