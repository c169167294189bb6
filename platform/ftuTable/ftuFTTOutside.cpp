// The members of the translation table object that the executor calls: conditions,
// table access, plug-in command lines and type checks.
#include <cctype>
#include <cstring>
#include <string>

#include "ftuFTT.h"
#include "utilValueType.h"

namespace {

// The text as one word of the command interpreter: in single quotes, each ' as '\''.
std::string shellQuote(const char* text) {
  std::string quoted = "'";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\'')
      quoted += "'\\''";
    else
      quoted += *c;
  }
  return quoted + "'";
}

bool numeric(vrmPAR_TYPE type) { return type == vrmINTEGER || type == vrmDOUBLE; }

}  // namespace

ftuCONDITIONS& ftuFTT::Conditions() { return *conditions_; }

const char* ftuFTT::FttFileName() const { return fttFileName_; }

ftuTRANSLATION* ftuFTT::GetTranslation(int index) {
  void* element = nullptr;
  if (fttTbl_.GetElByIndex(index, &element) != vrmSUCCESS) return nullptr;
  return static_cast<ftuTRANSLATION*>(element);
}

void ftuFTT::ResetFileIndex() { fileIndex_ = 0; }

// A function value source is a command of the table; it carries no value of the file.
utilSTAT ftuFTT::GetFctValue(const char* reference, char* value) {
  return ExecPlugIn(reference, value);
}

// $1 to $16 in the function stand for the collected values, each put into the command
// line as one quoted word, so that a value from the file can add neither a command nor
// an argument. A number beyond the count gives an empty word.
utilSTAT ftuFTT::ComputeValue(const char* fct, int count, const char values[][VALUE_SIZE],
                              char* value) {
  std::string command;
  for (const char* c = fct; *c != '\0'; ++c) {
    if (*c == '$' && std::isdigit(static_cast<unsigned char>(c[1]))) {
      int number = c[1] - '0';
      int digits = 1;
      if (std::isdigit(static_cast<unsigned char>(c[2])) &&
          number * 10 + (c[2] - '0') <= MAX_VALUES) {
        number = number * 10 + (c[2] - '0');
        digits = 2;
      }
      if (number >= 1 && number <= MAX_VALUES) {
        command += shellQuote(number <= count ? values[number - 1] : "");
        c += digits;
        continue;
      }
    }
    command += *c;
  }
  return ExecPlugIn(command.c_str(), value);
}

utilSTAT ftuFTT::CheckKeyTypes(const char* srcKey, const char* targKey) {
  if (fitsDicDyn_.LookUp(srcKey) != vrmSUCCESS) return SUCCESS;
  const vrmPAR_TYPE srcType = fitsDicDyn_.DicKeywType();
  if (fitsDicDyn_.LookUp(targKey) != vrmSUCCESS) return SUCCESS;
  const vrmPAR_TYPE targType = fitsDicDyn_.DicKeywType();
  if (srcType == targType || (numeric(srcType) && numeric(targType))) return SUCCESS;
  Compose("Types of keywords %s (%s) and %s (%s) do not fit.", srcKey, utilVrmType2Str(srcType),
          targKey, utilVrmType2Str(targType));
  Push();
  return FAILURE;
}

utilSTAT ftuFTT::CheckKeyAndValTypes(const char* key, const char* value, utilLOGICAL* out) {
  if (out != nullptr) *out = 0;
  if (fitsDicDyn_.LookUp(key) != vrmSUCCESS) {
    Compose("Keyword %s is not in the dictionary.", key);
    Push();
    return FAILURE;
  }
  const vrmPAR_TYPE keyType = fitsDicDyn_.DicKeywType();
  const vrmPAR_TYPE valueType = utilDetermineType(value);
  bool fits = keyType == vrmSTRING || keyType == valueType ||
              (keyType == vrmDOUBLE && valueType == vrmINTEGER);
  if (keyType != vrmSTRING && value[0] == '\0') fits = false;
  if (!fits) {
    Compose("Value %s does not fit keyword %s of type %s.", value, key, utilVrmType2Str(keyType));
    Push();
    return FAILURE;
  }
  if (out != nullptr) *out = 1;
  return SUCCESS;
}
