// A ClassAd record: named, typed attributes kept in insertion order. Attribute names
// are identifiers (a letter or '_', then letters, digits, '_') and, as in the ClassAd
// language, compared without regard to case; a record keeps each name as inserted.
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

  // The attribute's value, null when the record has none of that name.
  const ClassAdValue* Lookup(const std::string& name) const;

  // True when the attribute exists and is of exactly that kind (an integer is not
  // read as a real); the output is untouched otherwise.
  bool EvaluateAttrInt(const std::string& name, int& value) const;
  bool EvaluateAttrInt(const std::string& name, long long& value) const;
  bool EvaluateAttrReal(const std::string& name, double& value) const;
  bool EvaluateAttrString(const std::string& name, std::string& value) const;

  int size() const { return static_cast<int>(attributes_.size()); }

 protected:
  using Attribute = std::pair<std::string, ClassAdValue>;

  static bool isIdentifier(const std::string& name);
  bool insert(const std::string& name, const ClassAdValue& value);

  // Insertion order is the record's order, for iteration and unparsing.
  std::vector<Attribute> attributes_;
};

}  // namespace classad

// The name under which the system's code holds its records.
using ZelClassAd = classad::ClassAd;
