/*
 * Stores attributes in a vector, in insertion order, and evaluates them on demand. Writes go
 * through insert, which checks the name and keeps one entry per case-insensitive name, so the
 * linear scan in Lookup can stop at its first match. The typed evaluators call EvaluateAttr, which
 * returns a plain value as it is and runs an expression tree against a candidate record, then
 * accept the result if its kind fits.
 */
#include "ClassAd.h"

#include <strings.h>

#include "ClassAdExpr.h"

namespace classad {

namespace {

bool sameName(const std::string& a, const std::string& b) {
  // strcasecmp stops at a NUL byte, so the sizes must agree too: a looked-up "ab\0x" has size 4
  // and does not match a stored "ab".
  return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

bool ClassAd::isIdentifier(const std::string& name) {
  if (name.empty() || !isLetter(name[0])) return false;
  for (char c : name) {
    if (!isLetter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool ClassAd::insert(const std::string& name, const ClassAdValue& value) {
  if (!isIdentifier(name)) return false;
  for (Attribute& attribute : attributes_) {
    if (sameName(attribute.first, name)) {
      // The new spelling replaces the old one while the position stays. Since expression
      // references match case exactly, replacing "Memory" by "memory" also changes which
      // references find it.
      attribute = Attribute(name, value);
      return true;
    }
  }
  attributes_.emplace_back(name, value);
  return true;
}

bool ClassAd::Insert(const std::string& name, const ClassAdValue& value) {
  return insert(name, value);
}

// A bool argument promotes to int and lands here, so true is stored as the integer 1, not as a
// boolean.
bool ClassAd::InsertAttr(const std::string& name, int value) {
  return insert(name, ClassAdValue::integer(value));
}

bool ClassAd::InsertAttr(const std::string& name, long value) {
  return insert(name, ClassAdValue::integer(value));
}

bool ClassAd::InsertAttr(const std::string& name, long long value) {
  return insert(name, ClassAdValue::integer(value));
}

bool ClassAd::InsertAttr(const std::string& name, double value) {
  return insert(name, ClassAdValue::real(value));
}

bool ClassAd::InsertAttr(const std::string& name, const std::string& value) {
  return insert(name, ClassAdValue::string(value));
}

bool ClassAd::InsertAttr(const std::string& name, const char* value) {
  return insert(name, ClassAdValue::string(value ? value : ""));
}

// The pointer refers into the vector, so a later insert may overwrite its target or leave it
// dangling.
const ClassAdValue* ClassAd::Lookup(const std::string& name) const {
  for (const Attribute& attribute : attributes_) {
    if (sameName(attribute.first, name)) return &attribute.second;
  }
  return nullptr;
}

const ClassAdValue* ClassAd::LookupExact(const std::string& name) const {
  for (const Attribute& attribute : attributes_) {
    if (attribute.first == name) return &attribute.second;
  }
  return nullptr;
}

ClassAdValue ClassAd::EvaluateAttr(const std::string& name, const ClassAd& candidate) const {
  const ClassAdValue* found = Lookup(name);
  if (found == nullptr) return ClassAdValue::undefined();
  if (found->kind() != ClassAdValue::EXPRESSION_VALUE) return *found;
  return found->tree()->evaluate(candidate);
}

bool ClassAd::EvaluateAttrInt(const std::string& name, int& value) const {
  long long wide = 0;
  if (!EvaluateAttrInt(name, wide)) return false;
  value = static_cast<int>(wide);
  return true;
}

// The record serves as its own candidate: with Memory = 1024 and Half = Memory, asking for "half"
// finds the expression, which then resolves "Memory" here to 1024.
bool ClassAd::EvaluateAttrInt(const std::string& name, long long& value) const {
  return EvaluateAttr(name, *this).isInteger(value);
}

bool ClassAd::EvaluateAttrReal(const std::string& name, double& value) const {
  return EvaluateAttr(name, *this).isReal(value);
}

bool ClassAd::EvaluateAttrString(const std::string& name, std::string& value) const {
  return EvaluateAttr(name, *this).isString(value);
}

bool ClassAd::EvaluateAttrBool(const std::string& name, bool& value) const {
  return EvaluateAttr(name, *this).isBoolean(value);
}

// A false return differs from a false value: with "Memory >= 1024" and a candidate lacking Memory,
// this returns true and sets `value` to false.
bool ClassAd::EvaluateAttrBool(const std::string& name, const ClassAd& candidate,
                               bool& value) const {
  return EvaluateAttr(name, candidate).isBoolean(value);
}

}  // namespace classad
