// Base of the data client's runtime errors. They carry no text: the message is
// written and logged before one is raised.
#pragma once

#include <exception>

class CZelUtilsExRuntimeError : public std::exception {
 public:
  ~CZelUtilsExRuntimeError() override;
};
