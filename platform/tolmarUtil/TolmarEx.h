#pragma once

#include <exception>
#include <string>

// The exception of the archive-system utility library. It deliberately keeps what()
// as std::exception has it: handlers catch TolmarEx first and read msg_.
class TolmarEx : public std::exception {
 public:
  explicit TolmarEx(const std::string& msg) : msg_(msg) {}

  std::string msg_;
};
