// A server message raised while translating or running one statement; the session
// turns it into a failed StatementResult.
#pragma once

#include <stdexcept>
#include <string>

#include "ResultTypes.h"

namespace dbs {

class SqlError : public std::runtime_error {
 public:
  SqlError(int32_t number, uint8_t severity, const std::string& text)
      : std::runtime_error(text), number_(number), severity_(severity) {}

  int32_t number() const { return number_; }
  uint8_t severity() const { return severity_; }
  Message message() const {
    Message m;
    m.number = number_;
    m.severity = severity_;
    m.text = what();
    return m;
  }

  // "Incorrect syntax near '...'."
  static SqlError syntax(const std::string& near) {
    return SqlError(102, 15, "Incorrect syntax near '" + near + "'.");
  }
  // A construct the stand-in does not handle: refused rather than guessed at.
  static SqlError unsupported(const std::string& what) {
    return SqlError(7000, 16, "Not supported by this server: " + what + ".");
  }
  static SqlError unknownTable(const std::string& name) {
    return SqlError(208, 16,
                    name +
                        " not found. Specify owner.objectname or use sp_help to check whether the "
                        "object exists (sp_help may produce lots of output).");
  }
  static SqlError unknownColumn(const std::string& name) {
    return SqlError(207, 16, "Invalid column name '" + name + "'.");
  }
  static SqlError badDateTime(const std::string& value) {
    return SqlError(249, 16,
                    "Syntax error during implicit conversion of VARCHAR value '" + value +
                        "' to a DATETIME field.");
  }

 private:
  int32_t number_;
  uint8_t severity_;
};

}  // namespace dbs
