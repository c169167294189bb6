// A value the column's wire type cannot carry (overflow, unconvertible text). The
// statement's result is then replaced by this server error: a wrong value is never
// sent.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dbs::tds {

class EncodeError : public std::runtime_error {
 public:
  EncodeError(int32_t number, const std::string& text)
      : std::runtime_error(text), number_(number) {}
  int32_t number() const { return number_; }

 private:
  int32_t number_;
};

}  // namespace dbs::tds
