// A parameter file (PAF) in the short FITS form of the control-software library,
// loaded into memory as an ordered list of keywords.
//
// File syntax: statements "KEYWORD value;" where the value is a text in double quotes
// or an unquoted word (T, F, a number, a name), or absent ("PAF.HDR.START;"). A
// statement may span lines and a line may hold several. "#" outside quotes starts a
// comment that runs to the line end. Errors (a file that cannot be read, a missing
// ";", an unclosed quote, a statement without keyword) are added to the object's
// error stack with the file name and line.
//
// Keyword dictionaries are not supported by this stand-in: SetDictionary keeps the
// pointer it is given, LoadDictionary fails, and the dictionary checks pass.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ehybERROR_CLASS.h"
#include "ovrmKEYWORD.h"
#include "vrmTypes.h"

class ovrmDICTIONARY;
class ovrmALIAS_TABLE;

class ovrmSHORT_FITS : public ehybERROR_CLASS {
 public:
  explicit ovrmSHORT_FITS(ovrmDICTIONARY* dictionary = nullptr, ovrmALIAS_TABLE* aliases = nullptr);
  virtual ~ovrmSHORT_FITS();

  virtual vrmCOMPL_STAT LoadDictionary(const char* dictionaryName);
  virtual vrmCOMPL_STAT SetDictionary(ovrmDICTIONARY* dictionary);
  // Checks one keyword against the dictionary.
  virtual vrmCOMPL_STAT _DicCheck(const ovrmKEYWORD& keyword);
  // Checks every loaded keyword against the dictionary.
  virtual vrmCOMPL_STAT CheckAddDicKeys();
  // The printf format for writing the value of a loaded keyword ("%s" when unknown).
  virtual const char* GetFormat(const char* keyword);
  // The printf format for writing the given value text.
  virtual const char* GetFormat(const char* keyword, const char* value);
  // Discards the loaded keywords and the file name.
  virtual vrmCOMPL_STAT ClearPri();
  // Finds a parameter file: the name resolved (vrmResolvePath) when that is an
  // existing file, else the name in the current directory. vrmFAILURE when neither
  // exists or the path does not fit into size bytes.
  virtual vrmCOMPL_STAT SearchFile(const char* fileName, char* path, size_t size);

  // Loads a file. dictionaryName null or empty: no dictionary. keywordFilter (a shell
  // pattern, null or empty for all) selects the keywords kept. append non-zero adds to
  // the keywords already loaded instead of replacing them; checkDictionary non-zero
  // checks each keyword against the dictionary. On failure nothing is kept.
  vrmCOMPL_STAT LoadShortFitsFile(const char* fileName, const char* dictionaryName,
                                  const char* keywordFilter, int append, int checkDictionary);

  int NumberOfKeywords() const { return static_cast<int>(keywords_.size()); }
  // The keyword pointer starts before the first keyword. NextKeyword moves it to the
  // next keyword (matching the shell pattern filter, when given); vrmFAILURE past the
  // last one.
  vrmCOMPL_STAT NextKeyword(const char* keywordFilter = nullptr);
  vrmCOMPL_STAT ResetKeywordPtr();
  // The keyword under the pointer, null when there is none.
  ovrmKEYWORD* CurrKeyword();
  // Moves the pointer to the first keyword named name at or after position fromIndex;
  // vrmFAILURE (with an error on the stack) when there is none.
  vrmCOMPL_STAT GetKeyword(const char* name, int fromIndex);

  // Discards everything loaded (ClearPri) and resets the keyword pointer.
  vrmCOMPL_STAT ClearInstance();
  // Count of changes made since the change record was last reset; the loader does not
  // change keywords, so it only holds what it is reset to.
  vrmCOMPL_STAT ResetChangeRec(int value);
  int ChangeRec() const { return changeRec_; }
  // Name of the file last loaded, "" when none.
  const char* FileName() const { return fileName_.c_str(); }
  ovrmDICTIONARY* Dictionary() const { return dictionary_; }

 private:
  vrmCOMPL_STAT parse(const std::string& text, const char* fileName, const char* keywordFilter,
                      std::vector<ovrmKEYWORD>& out);
  vrmCOMPL_STAT addStatement(const std::string& statement, const char* fileName, int line,
                             const char* keywordFilter, std::vector<ovrmKEYWORD>& out);

  ovrmDICTIONARY* dictionary_;
  ovrmALIAS_TABLE* aliases_;
  std::vector<ovrmKEYWORD> keywords_;
  int current_;  // -1: before the first keyword
  int changeRec_;
  std::string fileName_;
};
