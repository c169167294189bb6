// The FITS translation table object: holds a loaded translation table and runs its
// translations over one FITS file at a time (Translate). The table loader, the file
// generator, the type checks and the evaluation of conversion functions are members
// defined with the rest of the translation library; the executor is defined here.
#pragma once

#include <memory>

#include "ftuACTION.h"
#include "ftuBASE.h"
#include "ftuCONDITIONS.h"
#include "ftuTRANSLATION.h"
#include "ftuVALUE_SRC.h"
#include "ovrmDICTIONARY.h"
#include "ovrmFITS.h"
#include "utilCHRONOMETER.h"
#include "utilFITS_VAL.h"
#include "utilHASH.h"

enum ftuHDR_DUMP_MODE { ftuHDR_DUMP_NONE = 0, ftuHDR_DUMP_NL = 1, ftuHDR_DUMP_NO_NL = 2 };

typedef utilHASH fttFILENAME_SET_HASH;
typedef utilHASH fttFITS_HASH;

class ftuFTT : public ftuBASE {
 public:
  // Most values a translation collects, and the size of each value text.
  static constexpr int MAX_VALUES = 16;
  static constexpr int VALUE_SIZE = vrmTEXT_SIZE;

  ftuFTT();
  ~ftuFTT();
  ftuFTT(const ftuFTT&) = delete;
  ftuFTT& operator=(const ftuFTT&) = delete;

  // The executor.
  utilSTAT Translate(const char* fileName);
  utilSTAT HandleActionAdd(ovrmFITS& fits, ftuTRANSLATION& translation);
  utilSTAT HandleActionChange(ovrmFITS& fits, ftuTRANSLATION& translation);
  utilSTAT HandleActionAddChange(ovrmFITS& fits, ftuTRANSLATION& translation, ftuACTION action);
  utilSTAT HandleActionRename(ovrmFITS& fits, ftuTRANSLATION& translation);
  utilSTAT HandleActionMove(ovrmFITS& fits, ftuTRANSLATION& translation);
  utilSTAT HandleActionCopy(ovrmFITS& fits, ftuTRANSLATION& translation);
  utilSTAT HandleActionRemove(ovrmFITS& fits, ftuTRANSLATION& translation);
  utilSTAT HandleActionSkip(const char* message);
  utilSTAT AddHistory(const char* action, ovrmFITS* header, const char* keyword,
                      const char* description);
  utilLOGICAL AllowKeyRemove(const char* keyword);
  utilSTAT GetValue(ovrmFITS& fits, int hdrNo, int scan, ftuVALUE_SRC& source, char* value,
                    ftuTRANSLATION& translation);
  utilSTAT GenValue(ovrmFITS& fits, const char* keyword, ftuTRANSLATION& translation,
                    utilFITS_VAL& out, char* valueText);
  // result holds VALUE_SIZE characters.
  utilSTAT ExecPlugIn(const char* command, char* result);
  int HeaderType(ovrmFITS& header);
  static void SubstituteChr(char* text, char from, char to);
  const char* Date() const { return date_; }
  utilSTAT Date(const char* text);
  void ResetNoOfTransCount() { noOfTransPerf_ = 0; }
  void IncNoOfTransCount() { ++noOfTransPerf_; }
  int GetNoOfTransCount() const { return noOfTransPerf_; }

  // The members defined with the rest of the library.
  ftuCONDITIONS& Conditions();
  // The table file's base name; empty when no table was loaded.
  const char* FttFileName() const;
  // Loads a translation table (its syntax is the loader's); FAILURE with the reason
  // pushed FATAL.
  utilSTAT LoadFtt(const char* fileName);
  int NoOfTranslations() const { return fttTbl_.NoOfEl(); }
  ftuTRANSLATION* GetTranslation(int index);
  void ResetFileIndex();
  utilSTAT GetFctValue(const char* reference, char* value);
  utilSTAT ComputeValue(const char* fct, int count, const char values[][VALUE_SIZE], char* value);
  utilSTAT CheckKeyTypes(const char* srcKey, const char* targKey);
  utilSTAT CheckKeyAndValTypes(const char* key, const char* value, utilLOGICAL* out);
  utilSTAT GenerateNewFile(ovrmFITS& fits, const char* fileName);

 private:
  // The executor's helpers.
  utilSTAT CheckTranslated(ovrmFITS& fits, const char* fileName);
  utilSTAT Dispatch(ovrmFITS& fits, ftuTRANSLATION& translation);
  ovrmFITS* Header(ovrmFITS& fits, int hdrNo);
  utilSTAT FailAction(const char* valueText, const char* message);
  utilSTAT HandleCommand(ovrmFITS* source, int srcHdr, const char* key, const char* value,
                         ftuACTION action, const char* failMessage);
  utilSTAT EnsureTargetInDic(const char* srcKey, const char* targKey);
  // The loader's helpers.
  utilSTAT LoadLine(char* line, int lineNo, bool& inDictionary);
  utilSTAT LoadDictionaryLine(char* line, int lineNo);
  utilSTAT LoadTranslationLine(char* line, int lineNo);

  int noOfTransPerf_;
  ovrmDICTIONARY fttDic_;
  ftuTRANSLATION_HASH fttTbl_;
  fttFILENAME_SET_HASH fileNames_;
  fttFITS_HASH fitsObjs_;
  ftuHDR_DUMP_MODE dumpHdr_;
  ftuTRANSLATION rename_;
  ftuTRANSLATION split_;
  int hduList_[64];
  int splitSelHdus_;
  ftuTRANSLATION path_;
  ovrmDICTIONARY fitsDicStat_;
  ovrmDICTIONARY fitsDicDyn_;
  char date_[vrmTEXT_SIZE];
  std::unique_ptr<ftuCONDITIONS> conditions_;
  char fttFileName_[vrmTEXT_SIZE];
  utilCHRONOMETER chronometer_;
  int fileIndex_;
  // Set when HandleActionSkip tolerated a failure, so that the caller does not count
  // the action as carried out.
  bool actionTolerated_;
};
