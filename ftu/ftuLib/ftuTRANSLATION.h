// One row of a translation table: an action on a source keyword of a source header,
// with its target, its conversion function and its value sources. Filled by the table
// loader; the executor reads it through the accessors.
#pragma once

#include "ftuACTION.h"
#include "ftuBASE.h"
#include "ftuVALUE_SRC.h"
#include "utilHASH.h"

class ftuTRANSLATION : public ftuBASE {
 public:
  ftuTRANSLATION();
  ~ftuTRANSLATION() = default;
  ftuTRANSLATION(const ftuTRANSLATION&) = delete;
  ftuTRANSLATION& operator=(const ftuTRANSLATION&) = delete;

  ftuACTION GetAction() const { return action_; }
  const char* GetSrcKey() const { return srcKey_; }
  const char* GetTargKey() const { return targKey_; }
  int GetSrcHdr() const { return srcHdr_; }
  int GetTargHdr() const { return targHdr_; }
  // Empty when the value is taken as it is.
  const char* GetFct() const { return fct_; }
  int NoOfValues() const { return valueTbl_.NoOfEl(); }
  // FAILURE (out untouched) for an index the table does not hold.
  utilSTAT GetValue(int index, ftuVALUE_SRC** out) const;

  void SetAction(ftuACTION action) { action_ = action; }
  // Texts are cut to 255 characters.
  void SetSrcKey(const char* key);
  void SetTargKey(const char* key);
  void SetSrcHdr(int header) { srcHdr_ = header; }
  void SetTargHdr(int header) { targHdr_ = header; }
  void SetFct(const char* fct);
  // Appends a value source, which the translation then owns; FAILURE (the caller
  // keeps it) for null.
  utilSTAT AddValue(ftuVALUE_SRC* source);

 private:
  ftuACTION action_;
  char srcKey_[vrmTEXT_SIZE];
  char targKey_[vrmTEXT_SIZE];
  int srcHdr_;
  int targHdr_;
  char fct_[vrmTEXT_SIZE];
  ftuVALUE_SRC_HASH valueTbl_;
};

// Element deleter of the translation tables.
void ftuTranslationDeleteEl(void* element);

// The translations of a table, reached by index in table order, owned by the table.
class ftuTRANSLATION_HASH : public utilHASH {
 public:
  ftuTRANSLATION_HASH() : utilHASH(ftuTranslationDeleteEl) {}
};
