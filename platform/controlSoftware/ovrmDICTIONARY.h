// A keyword dictionary of the control-software library: for each keyword name its
// class, context, value type, value format, unit and comment field. A lookup makes
// the entry found the current one, whose fields the accessors give.
#pragma once

#include <map>
#include <string>

#include "ehybERROR_CLASS.h"
#include "vrmTypes.h"

class ovrmDICTIONARY : public ehybERROR_CLASS {
 public:
  struct ENTRY {
    std::string keywClass;
    std::string context;
    vrmPAR_TYPE type = vrmSTRING;
    std::string format;
    std::string unit;
    std::string comField;
    std::string text;
  };

  ovrmDICTIONARY() = default;
  ~ovrmDICTIONARY() = default;
  ovrmDICTIONARY(const ovrmDICTIONARY&) = delete;
  ovrmDICTIONARY& operator=(const ovrmDICTIONARY&) = delete;

  // Empties the dictionary; no entry is current.
  vrmCOMPL_STAT ResetDic();
  // Loads a dictionary by name. This stand-in knows one, "all", which holds no entry
  // and so lets every keyword through; another name fails with an error on the stack.
  // reset non-zero empties the dictionary first.
  vrmCOMPL_STAT LoadDic(const char* name, int reset);
  // Name of the dictionary last loaded, "" when none.
  const char* DicName() const { return name_.c_str(); }
  // Copies every entry of other in, replacing entries of the same name.
  vrmCOMPL_STAT Merge(const ovrmDICTIONARY& other);
  // Makes the entry of name current; vrmFAILURE (no entry current) when unknown.
  vrmCOMPL_STAT LookUp(const char* name);
  bool KeyInDic(const char* name) const;
  int NoOfKeywords() const { return static_cast<int>(entries_.size()); }

  // Fields of the current entry (vrmSTRING and empty texts when none is current).
  vrmPAR_TYPE DicKeywType() const;
  const char* KeywClass() const;
  const char* KeywContext() const;
  const char* ValFormat() const;
  const char* KeywUnit() const;
  const char* ComField() const;

  // Adds or replaces the entry of name. typeText is a type name ("string", "logical",
  // "integer", "double"); vrmFAILURE, with an error on the stack, for an empty name or
  // another type name. Null texts count as empty. The flag is accepted for the
  // library's signature; this stand-in keeps no per-entry flags.
  vrmCOMPL_STAT StoreKeyword(const char* name, const char* keywClass, const char* context,
                             const char* typeText, const char* format, const char* unit,
                             const char* comField, const char* text, bool flag);
  // The same with the type as a parameter type.
  vrmCOMPL_STAT StoreKeyword(const char* name, vrmPAR_TYPE type, const char* comField = "");

  // The parameter type of a type name; vrmUNKNOWN for another text.
  static vrmPAR_TYPE TypeOfName(const char* typeText);

 private:
  std::map<std::string, ENTRY> entries_;
  std::string name_;
  const ENTRY* current_ = nullptr;
};
