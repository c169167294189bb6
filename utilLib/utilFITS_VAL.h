// One keyword value of a FITS header, held with its type and converted from and to
// text. Setting a value of one type leaves the fields of the other types as they
// were; only the type tells which one counts.
#pragma once

#include <cstddef>

#include "utilTypes.h"
#include "vrmTypes.h"

class utilFITS_VAL {
 public:
  // Size of the library's value texts, the buffer GetAsString assumes by default.
  static constexpr size_t VALUE_SIZE = vrmTEXT_SIZE;

  utilFITS_VAL() = default;
  ~utilFITS_VAL();
  utilFITS_VAL(const utilFITS_VAL&) = delete;
  utilFITS_VAL& operator=(const utilFITS_VAL&) = delete;

  // Stores a copy of the text without blanks, double and single quotes at its ends.
  void String(const char* string);
  char* String() const { return string_; }
  void Logical(utilLOGICAL logical);
  utilLOGICAL Logical() const { return logical_; }
  void Integer(int integer);
  int Integer() const { return integer_; }
  void Double(double dbl);
  double Double() const { return double_; }
  vrmPAR_TYPE Type() const { return type_; }

  // The string itself for a string value; otherwise the address of the field of the
  // value's type (of the double for every type but string, logical and integer).
  void* Value();

  // Converts the text to a value of type: logical by utilStr2Logical; integer as T 1,
  // F 0, else the number rounded half away from zero and clamped to the int range
  // (a text that is no number gives 0); string as String(); any other type, as a
  // double: T 1.0, F 0.0, else the number.
  void SetFromString(vrmPAR_TYPE type, const char* valueAsString);

  // Writes the value as text into value (size bytes, cut to fit): logical T or F,
  // integer "%d", string as it is (empty when none was set), double "%.32E".
  void GetAsString(char* value, size_t size = VALUE_SIZE) const;

 private:
  vrmPAR_TYPE type_ = vrmUNKNOWN;
  char* string_ = nullptr;
  utilLOGICAL logical_ = 0;
  int integer_ = 0;
  double double_ = 0.0;
};
