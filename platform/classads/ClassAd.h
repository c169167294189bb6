// A ClassAd record: named, typed attributes kept in insertion order. Attribute names
// are identifiers (a letter or '_', then letters, digits, '_'). The operations below
// that take a name compare it without regard to case, except LookupExact; references
// inside requirement expressions name attributes exactly. A record keeps each name as
// inserted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ClassAdValue.h"

namespace classad {

class ClassAd {
 public:
  ClassAd() = default;
  virtual ~ClassAd() = default;
  ClassAd(const ClassAd&) = default;
  ClassAd& operator=(const ClassAd&) = default;

  // Inserts the attribute, or replaces the value of an attribute of the same name in
  // its place. False (record unchanged) for a name that is not an identifier.
  bool InsertAttr(const std::string& name, int value);
  bool InsertAttr(const std::string& name, long value);
  bool InsertAttr(const std::string& name, long long value);
  bool InsertAttr(const std::string& name, double value);
  bool InsertAttr(const std::string& name, const std::string& value);
  // Without it a literal text would pick the numeric overloads' conversions.
  bool InsertAttr(const std::string& name, const char* value);
  // Any value, expressions included (the parser's way in).
  bool Insert(const std::string& name, const ClassAdValue& value);

  // The attribute's value, null when the record has none of that name.
  const ClassAdValue* Lookup(const std::string& name) const;
  // The same, with the name compared byte for byte.
  const ClassAdValue* LookupExact(const std::string& name) const;

  // True when the attribute exists and its value (an expression evaluated against
  // this record) is of exactly that kind (an integer is not read as a real); the
  // output is untouched otherwise.
  bool EvaluateAttrInt(const std::string& name, int& value) const;
  bool EvaluateAttrInt(const std::string& name, long long& value) const;
  bool EvaluateAttrReal(const std::string& name, double& value) const;
  bool EvaluateAttrString(const std::string& name, std::string& value) const;
  bool EvaluateAttrBool(const std::string& name, bool& value) const;

  // A requirement of this record over a candidate: the attribute's expression with
  // its references naming the candidate's attributes. Undefined when this record has
  // no such attribute.
  ClassAdValue EvaluateAttr(const std::string& name, const ClassAd& candidate) const;
  // True when that value is a boolean; it is then in `value`.
  bool EvaluateAttrBool(const std::string& name, const ClassAd& candidate, bool& value) const;

  using Attribute = std::pair<std::string, ClassAdValue>;
  typedef std::vector<Attribute>::const_iterator const_iterator;

  // The attributes in insertion order.
  const_iterator begin() const { return attributes_.begin(); }
  const_iterator end() const { return attributes_.end(); }
  int size() const { return static_cast<int>(attributes_.size()); }

 protected:
  static bool isIdentifier(const std::string& name);
  bool insert(const std::string& name, const ClassAdValue& value);

  // Insertion order is the record's order, for iteration and unparsing.
  std::vector<Attribute> attributes_;
};

}  // namespace classad

// The name under which the system's code holds its records.
using ZelClassAd = classad::ClassAd;
