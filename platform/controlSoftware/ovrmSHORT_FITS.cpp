/*
 * Reads a parameter file into an ordered keyword list and moves one shared pointer, current_, over
 * it. LoadShortFitsFile reads the whole text, parse cuts it into statements, and addStatement
 * turns each into a keyword in a temporary list that reaches the object only when everything has
 * succeeded. NextKeyword and GetKeyword set the pointer and CurrKeyword reads through it. Loading
 * opens the name as given, so a caller who needs it resolved runs SearchFile first.
 */
#include "ovrmSHORT_FITS.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "vrmPath.h"

namespace {

const char* const MODULE = "ovrm";

bool matches(const char* filter, const char* name) {
  return filter == nullptr || *filter == '\0' || fnmatch(filter, name, 0) == 0;
}

bool isFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string::npos) return std::string();
  size_t stop = text.find_last_not_of(blanks);
  return text.substr(start, stop - start + 1);
}

}  // namespace

// Both pointers stay the caller's property: the destructor does not delete them.
ovrmSHORT_FITS::ovrmSHORT_FITS(ovrmDICTIONARY* dictionary, ovrmALIAS_TABLE* aliases)
    : dictionary_(dictionary), aliases_(aliases), current_(-1), changeRec_(0) {}

ovrmSHORT_FITS::~ovrmSHORT_FITS() = default;

vrmCOMPL_STAT ovrmSHORT_FITS::LoadDictionary(const char* dictionaryName) {
  errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS",
         "cannot load dictionary %s: dictionaries are not available",
         dictionaryName ? dictionaryName : "");
  ErrStatus(vrmFAILURE);
  return vrmFAILURE;
}

vrmCOMPL_STAT ovrmSHORT_FITS::SetDictionary(ovrmDICTIONARY* dictionary) {
  dictionary_ = dictionary;
  return vrmSUCCESS;
}

// Virtual, so an override in a derived class is what CheckAddDicKeys and LoadShortFitsFile run.
vrmCOMPL_STAT ovrmSHORT_FITS::_DicCheck(const ovrmKEYWORD&) { return vrmSUCCESS; }

vrmCOMPL_STAT ovrmSHORT_FITS::CheckAddDicKeys() {
  for (const ovrmKEYWORD& keyword : keywords_)
    if (_DicCheck(keyword) != vrmSUCCESS) return vrmFAILURE;
  return vrmSUCCESS;
}

namespace {

// The argument printed must suit the format: an int for "%d", a double for "%.15g". Logical values
// fall to the default and are written as text.
const char* formatOf(vrmPAR_TYPE type) {
  switch (type) {
    case vrmSTRING:
      return "\"%s\"";
    case vrmINTEGER:
      return "%d";
    case vrmDOUBLE:
      return "%.15g";
    default:
      return "%s";
  }
}

}  // namespace

const char* ovrmSHORT_FITS::GetFormat(const char* keyword) {
  for (const ovrmKEYWORD& k : keywords_)
    if (keyword != nullptr && std::strcmp(k.Name(), keyword) == 0) return formatOf(k.ParType());
  return "%s";
}

// Judges by the value text alone and ignores the name: "12" gives "%d", "1.5" gives "%.15g".
const char* ovrmSHORT_FITS::GetFormat(const char*, const char* value) {
  return formatOf(ovrmKEYWORD::TypeOf(value ? value : ""));
}

// The dictionary, the alias table and the change record are kept.
vrmCOMPL_STAT ovrmSHORT_FITS::ClearPri() {
  keywords_.clear();
  fileName_.clear();
  current_ = -1;
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmSHORT_FITS::SearchFile(const char* fileName, char* path, size_t size) {
  char resolved[4096];
  const char* found = nullptr;
  if (vrmResolvePath(fileName, resolved, sizeof resolved, ErrStack()) == vrmSUCCESS &&
      isFile(resolved))
    found = resolved;
  else if (fileName != nullptr && isFile(fileName))
    found = fileName;
  if (found == nullptr) {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "parameter file %s not found",
           fileName ? fileName : "");
    return vrmFAILURE;
  }
  // The 1 is for the terminating null: a path of 10 characters needs a size of at least 11.
  if (path == nullptr || std::strlen(found) + 1 > size) {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "path of parameter file %s too long", fileName);
    return vrmFAILURE;
  }
  std::memcpy(path, found, std::strlen(found) + 1);
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmSHORT_FITS::LoadShortFitsFile(const char* fileName, const char* dictionaryName,
                                                const char* keywordFilter, int append,
                                                int checkDictionary) {
  if (fileName == nullptr || *fileName == '\0') {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "no parameter file name given");
    ErrStatus(vrmFAILURE);
    return vrmFAILURE;
  }
  // Any non-empty dictionary name goes through LoadDictionary before the file is opened, so its
  // failure ends the load.
  if (dictionaryName != nullptr && *dictionaryName != '\0' &&
      LoadDictionary(dictionaryName) != vrmSUCCESS)
    return vrmFAILURE;
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) {
    // Saved first, since later calls may overwrite errno.
    int errnum = errno;
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "cannot read parameter file %s: %s", fileName,
           std::strerror(errnum));
    ErrStatus(vrmFAILURE);
    return vrmFAILURE;
  }
  // Filled apart from keywords_, so a syntax or dictionary error leaves the keywords of an earlier
  // load as they were.
  std::vector<ovrmKEYWORD> loaded;
  if (parse(text.str(), fileName, keywordFilter, loaded) != vrmSUCCESS) {
    ErrStatus(vrmFAILURE);
    return vrmFAILURE;
  }
  if (checkDictionary != 0 && dictionary_ != nullptr) {
    for (const ovrmKEYWORD& keyword : loaded) {
      if (_DicCheck(keyword) != vrmSUCCESS) {
        ErrStatus(vrmFAILURE);
        return vrmFAILURE;
      }
    }
  }
  // Changing the list can invalidate pointers obtained from CurrKeyword, so fetch them again after
  // a load. Appending keeps duplicate names, and GetKeyword then finds the earlier one first.
  if (append == 0) keywords_.clear();
  keywords_.insert(keywords_.end(), loaded.begin(), loaded.end());
  fileName_ = fileName;
  current_ = -1;
  ErrStatus(vrmSUCCESS);
  return vrmSUCCESS;
}

// Walks the text once, collecting characters until a ";" outside quotes. The text `A 1; B "x;y";`
// gives the statements `A 1` and `B "x;y"`.
vrmCOMPL_STAT ovrmSHORT_FITS::parse(const std::string& text, const char* fileName,
                                    const char* keywordFilter, std::vector<ovrmKEYWORD>& out) {
  std::string statement;
  int line = 1;
  int statementLine = 1;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') ++line;
    if (quoted) {
      if (c == '\n') {
        errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "%s:%d: unclosed quote", fileName, line - 1);
        return vrmFAILURE;
      }
      if (c == '"') quoted = false;
      statement += c;
      continue;
    }
    // Skips up to but not including the newline, so the next pass counts the line and the newline
    // still separates words.
    if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    // Keeps moving until the statement has its first non-blank character, so errors name the line
    // where the statement begins, not the one where it ends.
    if (trim(statement).empty() && !std::isspace(static_cast<unsigned char>(c)))
      statementLine = line;
    if (c == ';') {
      if (addStatement(statement, fileName, statementLine, keywordFilter, out) != vrmSUCCESS)
        return vrmFAILURE;
      statement.clear();
      continue;
    }
    if (c == '"') quoted = true;
    statement += c;
  }
  // Reached when the text ends inside a quote with no newline after it.
  if (quoted) {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "%s:%d: unclosed quote", fileName, statementLine);
    return vrmFAILURE;
  }
  if (!trim(statement).empty()) {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "%s:%d: missing ';'", fileName, statementLine);
    return vrmFAILURE;
  }
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmSHORT_FITS::addStatement(const std::string& statement, const char* fileName,
                                           int line, const char* keywordFilter,
                                           std::vector<ovrmKEYWORD>& out) {
  std::string body = trim(statement);
  if (body.empty()) {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "%s:%d: statement without keyword", fileName,
           line);
    return vrmFAILURE;
  }
  // A quote ends the name as well, so `NAME"x"` needs no blank. A statement that starts with a
  // quote gets an empty name and is refused below.
  size_t nameEnd = body.find_first_of(" \t\r\n\"");
  std::string name = body.substr(0, nameEnd);
  std::string value = nameEnd == std::string::npos ? std::string() : trim(body.substr(nameEnd));
  if (name.empty()) {
    errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "%s:%d: statement without keyword", fileName,
           line);
    return vrmFAILURE;
  }
  vrmPAR_TYPE type;
  // Quotes decide the type: `N "12"` is a string, `N 12` an integer. The size test catches a lone
  // quote, which would otherwise pass as both opening and closing one.
  if (!value.empty() && value.front() == '"') {
    if (value.size() < 2 || value.back() != '"') {
      errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "%s:%d: text after the quoted value of %s",
             fileName, line, name.c_str());
      return vrmFAILURE;
    }
    value = value.substr(1, value.size() - 2);
    type = vrmSTRING;
  } else {
    type = ovrmKEYWORD::TypeOf(value);
  }
  // Filtering comes last, so a malformed statement fails the load even when the filter would have
  // dropped its keyword.
  if (matches(keywordFilter, name.c_str())) out.emplace_back(name, value, type);
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmSHORT_FITS::NextKeyword(const char* keywordFilter) {
  for (int i = current_ + 1; i < NumberOfKeywords(); ++i) {
    if (matches(keywordFilter, keywords_[static_cast<size_t>(i)].Name())) {
      current_ = i;
      return vrmSUCCESS;
    }
  }
  // Parks the pointer behind the last keyword: CurrKeyword gives null and further calls fail until
  // the pointer is reset or moved by GetKeyword.
  current_ = NumberOfKeywords();
  return vrmFAILURE;
}

vrmCOMPL_STAT ovrmSHORT_FITS::ResetKeywordPtr() {
  current_ = -1;
  return vrmSUCCESS;
}

ovrmKEYWORD* ovrmSHORT_FITS::CurrKeyword() {
  if (current_ < 0 || current_ >= NumberOfKeywords()) return nullptr;
  return &keywords_[static_cast<size_t>(current_)];
}

// A negative fromIndex searches from the start. When nothing is found the pointer stays where it
// was.
vrmCOMPL_STAT ovrmSHORT_FITS::GetKeyword(const char* name, int fromIndex) {
  if (name != nullptr) {
    for (int i = fromIndex < 0 ? 0 : fromIndex; i < NumberOfKeywords(); ++i) {
      if (std::strcmp(keywords_[static_cast<size_t>(i)].Name(), name) == 0) {
        current_ = i;
        return vrmSUCCESS;
      }
    }
  }
  errAdd(ErrStack(), MODULE, "ovrmSHORT_FITS", "keyword %s not found in %s", name ? name : "",
         fileName_.c_str());
  return vrmFAILURE;
}

vrmCOMPL_STAT ovrmSHORT_FITS::ClearInstance() {
  // ClearPri is virtual; the reset that follows holds even if an override leaves the pointer
  // alone.
  ClearPri();
  return ResetKeywordPtr();
}

vrmCOMPL_STAT ovrmSHORT_FITS::ResetChangeRec(int value) {
  changeRec_ = value;
  return vrmSUCCESS;
}
