/*
 * Fills and reads one row of a translation table: texts are copied into buffers inside the object,
 * and value sources go into a hash under a running number, so that they come back by index in the
 * order they were added.
 */
#include "ftuTRANSLATION.h"

#include <cstdio>
#include <string>

namespace {

void copyText(char* target, size_t size, const char* text) {
  std::snprintf(target, size, "%s", text ? text : "");
}

}  // namespace

ftuTRANSLATION::ftuTRANSLATION()
    : action_(ftuUNKNOWN), srcKey_(), targKey_(), srcHdr_(0), targHdr_(0), fct_() {}

utilSTAT ftuTRANSLATION::GetValue(int index, ftuVALUE_SRC** out) const {
  void* element = nullptr;
  if (out == nullptr || valueTbl_.GetElByIndex(index, &element) != vrmSUCCESS) return FAILURE;
  *out = static_cast<ftuVALUE_SRC*>(element);
  return SUCCESS;
}

void ftuTRANSLATION::SetSrcKey(const char* key) { copyText(srcKey_, sizeof srcKey_, key); }

void ftuTRANSLATION::SetTargKey(const char* key) { copyText(targKey_, sizeof targKey_, key); }

void ftuTRANSLATION::SetFct(const char* fct) { copyText(fct_, sizeof fct_, fct); }

utilSTAT ftuTRANSLATION::AddValue(ftuVALUE_SRC* source) {
  if (source == nullptr) return FAILURE;
  // The count before the insertion is the key: "0" for the first source, "1" for the second.
  const std::string key = std::to_string(valueTbl_.NoOfEl());
  return utilStat(valueTbl_.AddEl(key.c_str(), source));
}

void ftuTranslationDeleteEl(void* element) { delete static_cast<ftuTRANSLATION*>(element); }
