// Index checks of libZelStd's containers.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace ZelStd {

// Thrown by the checked accessors of the library's string and list classes.
class IndexError : public std::out_of_range {
 public:
  IndexError(size_t index, size_t length);
};

// Throws IndexError unless index < length.
void checkIndex(size_t index, size_t length);

}  // namespace ZelStd
