// One keyword: its name, its value text and its type. A keyword of a parameter file
// holds its value as written (without the quotes of a quoted value); a keyword of a
// FITS header also holds its 80-character card.
//
// Names of hierarchical FITS cards are dotted: "HIERARCH ZEB DET WIN" is "ZEB.DET.WIN",
// so a keyword name is always one word.
#pragma once

#include <string>

#include "vrmTypes.h"

// Type code of a keyword as the keyword class reports it. A string value is 2: its
// value text (ValueString) stands in double quotes.
enum ovrmKEYW_TYPE {
  ovrmKEYW_NO_VALUE = 0,  // COMMENT, HISTORY, blank and value-less cards
  ovrmKEYW_LOGICAL = 1,
  ovrmKEYW_STRING = 2,
  ovrmKEYW_INTEGER = 3,
  ovrmKEYW_DOUBLE = 4,
  ovrmKEYW_COMPLEX = 5
};

class ovrmKEYWORD {
 public:
  // A parameter-file keyword.
  ovrmKEYWORD(const std::string& name, const std::string& value, vrmPAR_TYPE type);
  // A FITS header keyword parsed from its card (80 characters or fewer).
  static ovrmKEYWORD FromCard(const std::string& card);

  const char* Name() const { return name_.c_str(); }
  // The type of the value as a parameter type (a commentary card is a string).
  vrmPAR_TYPE ParType() const { return parType_; }
  ovrmKEYW_TYPE Type() const { return type_; }
  // The keyword's text: a FITS keyword's card; a parameter-file keyword has no card and
  // gives its value text.
  const char* String() const { return card_.empty() ? value_.c_str() : card_.c_str(); }
  // The value text: a string value in double quotes (its own quotes undoubled), other
  // values as written, the text of a commentary card as it stands.
  std::string ValueString() const;
  // The value without quotes.
  const char* Value() const { return value_.c_str(); }
  const char* Comment() const { return comment_.c_str(); }
  bool IsFitsCard() const { return !card_.empty(); }
  // The value read as a number (strtod); 0.0 when it does not read as one.
  double Double() const;
  // The value read as a decimal integer (strtol), clamped to the int range; 0 when it
  // does not read as one.
  int Integer() const;
  // True for a value that begins with "T" (logical true).
  bool Logical() const { return !value_.empty() && value_[0] == 'T'; }

  // The type of an unquoted value text: "T" or "F" logical, a decimal integer,
  // a number, anything else a string.
  static vrmPAR_TYPE TypeOf(const std::string& unquotedValue);
  // The FITS keyword name of a dotted name longer than 8 characters or holding dots
  // ("ZEB.DET.WIN" gives "HIERARCH ZEB DET WIN"); other names as they are.
  static std::string CardName(const std::string& name);

 private:
  ovrmKEYWORD() = default;

  std::string name_;
  std::string value_;
  std::string comment_;
  std::string card_;
  vrmPAR_TYPE parType_ = vrmSTRING;
  ovrmKEYW_TYPE type_ = ovrmKEYW_STRING;
};
