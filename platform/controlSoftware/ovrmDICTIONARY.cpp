/*
 * Keeps keyword entries in a map by name, with current_ pointing at the entry last looked up.
 * LookUp sets that pointer and the field accessors read through it, so a caller looks up first and
 * reads afterwards. Calls that change the map clear the pointer, and the lookup must then be
 * repeated. A failed load or store reports on the error stack, while a failed lookup just returns
 * vrmFAILURE.
 */
#include "ovrmDICTIONARY.h"

#include <cstring>

namespace {

// Neither std::string nor %s can take a null pointer, so optional texts pass through here.
const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

vrmCOMPL_STAT ovrmDICTIONARY::ResetDic() {
  entries_.clear();
  // The pointer led into the map just emptied and would dangle.
  current_ = nullptr;
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmDICTIONARY::LoadDic(const char* name, int reset) {
  // The reset comes before the name is checked, so an unknown name with reset set still empties
  // the dictionary.
  if (reset) ResetDic();
  if (name == nullptr || std::strcmp(name, "all") != 0) {
    errAdd(ErrStack(), "ovrm", "ovrmDICTIONARY", "Cannot load dictionary %s", orEmpty(name));
    ErrStatus(vrmFAILURE);
    return vrmFAILURE;
  }
  name_ = name;
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmDICTIONARY::Merge(const ovrmDICTIONARY& other) {
  if (&other == this) return vrmSUCCESS;
  for (const auto& entry : other.entries_) entries_[entry.first] = entry.second;
  current_ = nullptr;
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmDICTIONARY::LookUp(const char* name) {
  // Cleared first, so that after a miss the accessors give defaults and not the fields of the
  // previous entry.
  current_ = nullptr;
  if (name == nullptr) return vrmFAILURE;
  auto found = entries_.find(name);
  if (found == entries_.end()) return vrmFAILURE;
  current_ = &found->second;
  return vrmSUCCESS;
}

bool ovrmDICTIONARY::KeyInDic(const char* name) const {
  return name != nullptr && entries_.count(name) > 0;
}

vrmPAR_TYPE ovrmDICTIONARY::DicKeywType() const { return current_ ? current_->type : vrmSTRING; }
// The text belongs to the entry, so the pointer holds only until that entry is replaced or the
// dictionary emptied.
const char* ovrmDICTIONARY::KeywClass() const {
  return current_ ? current_->keywClass.c_str() : "";
}
const char* ovrmDICTIONARY::KeywContext() const {
  return current_ ? current_->context.c_str() : "";
}
const char* ovrmDICTIONARY::ValFormat() const { return current_ ? current_->format.c_str() : ""; }
const char* ovrmDICTIONARY::KeywUnit() const { return current_ ? current_->unit.c_str() : ""; }
const char* ovrmDICTIONARY::ComField() const { return current_ ? current_->comField.c_str() : ""; }

vrmPAR_TYPE ovrmDICTIONARY::TypeOfName(const char* typeText) {
  static const struct {
    const char* name;
    vrmPAR_TYPE type;
  } NAMES[] = {{"string", vrmSTRING},
               {"logical", vrmLOGICAL},
               {"integer", vrmINTEGER},
               {"double", vrmDOUBLE}};
  // The comparison minds case: "Integer" is unknown, as is null.
  for (const auto& entry : NAMES)
    if (typeText != nullptr && std::strcmp(typeText, entry.name) == 0) return entry.type;
  return vrmUNKNOWN;
}

vrmCOMPL_STAT ovrmDICTIONARY::StoreKeyword(const char* name, const char* keywClass,
                                           const char* context, const char* typeText,
                                           const char* format, const char* unit,
                                           const char* comField, const char* text, bool) {
  vrmPAR_TYPE type = TypeOfName(typeText);
  if (name == nullptr || *name == '\0' || type == vrmUNKNOWN) {
    errAdd(ErrStack(), "ovrm", "ovrmDICTIONARY", "Cannot store keyword %s of type %s",
           orEmpty(name), orEmpty(typeText));
    ErrStatus(vrmFAILURE);
    return vrmFAILURE;
  }
  current_ = nullptr;
  // A new name gets its entry here. All fields are then written, so a replaced entry keeps nothing
  // of its old content.
  ENTRY& entry = entries_[name];
  entry.keywClass = orEmpty(keywClass);
  entry.context = orEmpty(context);
  entry.type = type;
  entry.format = orEmpty(format);
  entry.unit = orEmpty(unit);
  entry.comField = orEmpty(comField);
  entry.text = orEmpty(text);
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmDICTIONARY::StoreKeyword(const char* name, vrmPAR_TYPE type,
                                           const char* comField) {
  // Going through the type name lets both forms share the same checks. Any type but these three is
  // stored as a string.
  const char* typeText = type == vrmLOGICAL   ? "logical"
                         : type == vrmINTEGER ? "integer"
                         : type == vrmDOUBLE  ? "double"
                                              : "string";
  return StoreKeyword(name, "", "", typeText, "", "", comField, "", true);
}
