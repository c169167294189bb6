// The translation table loader: reads a table file (syntax in README.md) into the
// translations and the dictionaries of a translation table object.
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ftuFTT.h"
#include "vrmString.h"

namespace {

// Turns the lines of a table file into dictionary entries and translation rows. LoadFtt empties
// what an earlier load left and passes the lines in order to LoadLine, which skips blanks and
// comments, switches sections and hands the rest to the dictionary or the translation loader. Both
// split a line at "|" into trimmed fields. The inDictionary flag is the only state carried from
// line to line by the caller, so the section marks must come in pairs. The first line at fault
// ends the load with FAILURE.
std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Empty fields are kept, so positions stay fixed: "ADD | 0 |" gives "ADD", "0" and "". There is
// always at least one field.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    fields.push_back(trim(line.substr(start, bar == std::string::npos ? bar : bar - start)));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

// A header number: empty gives fallback; false for anything but 0 to 999.
bool headerNumber(const std::string& text, int fallback, int& header) {
  if (text.empty()) {
    header = fallback;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  // The test of *end refuses text such as "3x". On failure header keeps the value it had.
  if (*end != '\0' || errno != 0 || value < 0 || value > 999) return false;
  header = static_cast<int>(value);
  return true;
}

ftuACTION actionOf(const std::string& name) {
  // The loop needs the actions from ftuADD to ftuREMOVE to be consecutive values. Names must match
  // exactly, including case.
  for (int action = ftuADD; action <= ftuREMOVE; ++action)
    if (name == ftuAction2Str(action)) return static_cast<ftuACTION>(action);
  return ftuUNKNOWN;
}

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

utilSTAT ftuFTT::LoadFtt(const char* fileName) {
  std::ifstream in(fileName ? fileName : "");
  if (!in) {
    Compose("Could not open translation table: %s.", fileName ? fileName : "");
    Push(utilERR_FATAL);
    return FAILURE;
  }
  // Cleared only once the file is open, so a table that cannot be opened leaves the earlier one in
  // place.
  fttTbl_.Clear();
  fttDic_.ResetDic();
  fitsDicStat_.ResetDic();
  // Commentary keywords take texts; an ADD of COMMENT needs no dictionary line.
  fitsDicStat_.StoreKeyword("COMMENT", vrmSTRING);
  fitsDicStat_.StoreKeyword("HISTORY", vrmSTRING);
  std::string line;
  bool inDictionary = false;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (line.size() >= VALUE_SIZE * 32) {
      Compose("Line %d of the translation table is too long.", lineNo);
      Push(utilERR_FATAL);
      return FAILURE;
    }
    // LoadLine takes a writable, zero-terminated string, so each line gets its own copy.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    if (LoadLine(text.data(), lineNo, inDictionary) != SUCCESS) {
      // Drops the rows of the earlier lines, so that half a table is not left for use.
      fttTbl_.Clear();
      return FAILURE;
    }
  }
  // Without the end mark, every line after DICTIONARY was read as a dictionary line, so
  // translation rows may have been taken for entries.
  if (inDictionary) {
    Compose("The DICTIONARY section of the translation table has no END_DICTIONARY.");
    Push(utilERR_FATAL);
    fttTbl_.Clear();
    return FAILURE;
  }
  // The mark and the check compare the base name, so a table given with a path still
  // matches its mark.
  Format(fttFileName_, sizeof fttFileName_, "%s", baseName(fileName));
  return SUCCESS;
}

utilSTAT ftuFTT::LoadLine(char* line, int lineNo, bool& inDictionary) {
  const std::string text = trim(line);
  if (text.empty() || text[0] == '#') return SUCCESS;
  if (text == "DICTIONARY" || text == "END_DICTIONARY") {
    // Both sides are equal just when the mark does not fit: DICTIONARY inside a section gives true
    // and true, END_DICTIONARY outside one gives false and false.
    if ((text == "DICTIONARY") == inDictionary) {
      Compose("Line %d: %s out of place.", lineNo, text.c_str());
      Push(utilERR_FATAL);
      return FAILURE;
    }
    inDictionary = !inDictionary;
    return SUCCESS;
  }
  return inDictionary ? LoadDictionaryLine(line, lineNo) : LoadTranslationLine(line, lineNo);
}

// name | type | comment field [| class | context | format | unit]
utilSTAT ftuFTT::LoadDictionaryLine(char* line, int lineNo) {
  std::vector<std::string> f = fieldsOf(line);
  // Pads to seven fields so that the optional ones can be read by index; those left out are empty.
  // Fields beyond the seventh are ignored.
  f.resize(std::max<size_t>(f.size(), 7));
  if (f[0].empty() || f[0].size() >= VALUE_SIZE ||
      ovrmDICTIONARY::TypeOfName(f[1].c_str()) == vrmUNKNOWN) {
    Compose("Line %d: a dictionary line is: name | string, logical, integer or double | comment.",
            lineNo);
    Push(utilERR_FATAL);
    return FAILURE;
  }
  // Each entry goes into both dictionaries, and a failure in either ends the load.
  for (ovrmDICTIONARY* dic : {&fttDic_, &fitsDicStat_})
    if (dic->StoreKeyword(f[0].c_str(), f[3].c_str(), f[4].c_str(), f[1].c_str(), f[5].c_str(),
                          f[6].c_str(), f[2].c_str(), "", true) != vrmSUCCESS)
      return FAILURE;
  return SUCCESS;
}

// action | source header | source key | target header | target key | function | sources...
utilSTAT ftuFTT::LoadTranslationLine(char* line, int lineNo) {
  std::vector<std::string> f = fieldsOf(line);
  // From here on f[0] to f[5] exist and can be indexed.
  if (f.size() < 6) {
    Compose(
        "Line %d: a translation has at least six fields: action | source header | source "
        "key | target header | target key | function.",
        lineNo);
    Push(utilERR_FATAL);
    return FAILURE;
  }
  // Empty value-source fields (a trailing "|") stand for nothing.
  for (size_t i = f.size(); i-- > 6;)
    if (f[i].empty()) f.erase(f.begin() + static_cast<long>(i));
  const ftuACTION action = actionOf(f[0]);
  int srcHdr = 0;
  int targHdr = 0;
  if (action == ftuUNKNOWN) {
    Compose("Line %d: unknown action %s.", lineNo, f[0].c_str());
  } else if (!headerNumber(f[1], 0, srcHdr) || !headerNumber(f[3], srcHdr, targHdr)) {
    Compose("Line %d: a header number is 0 to 999.", lineNo);
  } else if (f[2].empty() || f[2].size() >= VALUE_SIZE || f[4].size() >= VALUE_SIZE ||
             f[5].size() >= VALUE_SIZE) {
    Compose("Line %d: missing source key, or a key or function longer than 255 characters.",
            lineNo);
  } else if ((action == ftuRENAME || action == ftuCOPY) && f[4].empty()) {
    Compose("Line %d: %s needs a target key.", lineNo, f[0].c_str());
  } else if (f.size() - 6 > static_cast<size_t>(MAX_VALUES)) {
    Compose("Line %d: more than %d value sources.", lineNo, MAX_VALUES);
  } else {
    // errBuf_ may still hold an earlier message. It is emptied here because the test below takes
    // any text in it as a fault of this line.
    errBuf_[0] = '\0';
  }
  if (errBuf_[0] != '\0') {
    Push(utilERR_FATAL);
    return FAILURE;
  }

  // The row stays owned here until the table is given it, so the early returns in the loop below
  // free it.
  std::unique_ptr<ftuTRANSLATION> translation(new ftuTRANSLATION);
  translation->SetAction(action);
  translation->SetSrcHdr(srcHdr);
  translation->SetSrcKey(f[2].c_str());
  translation->SetTargHdr(targHdr);
  translation->SetTargKey(f[4].c_str());
  translation->SetFct(f[5].c_str());
  for (size_t i = 6; i < f.size(); ++i) {
    // tag[@header] = reference
    const size_t equals = f[i].find('=');
    // The split is at the first "=", so a reference may contain more of them. "VALUE.KEY@2 =
    // EXPTIME" gives the tag VALUE.KEY, header 2 and the reference EXPTIME.
    std::string tag = trim(f[i].substr(0, equals));
    const std::string reference = equals == std::string::npos ? "" : trim(f[i].substr(equals + 1));
    // A value of -1 records that the row names no header for this source.
    int header = -1;
    const size_t at = tag.find('@');
    if (at != std::string::npos) {
      // An empty number is accepted by headerNumber and gives the fallback -1, so the second test
      // is what refuses a tag ending in "@".
      if (!headerNumber(tag.substr(at + 1), -1, header) || header < 0) {
        Compose("Line %d: bad header in value source %s.", lineNo, tag.c_str());
        Push(utilERR_FATAL);
        return FAILURE;
      }
      tag.erase(at);
    }
    std::unique_ptr<ftuVALUE_SRC> source(new ftuVALUE_SRC);
    if (equals == std::string::npos || source->SetSource(tag.c_str()) != SUCCESS) {
      Compose("Line %d: bad value source %s (tag = reference).", lineNo, f[i].c_str());
      Push(utilERR_FATAL);
      return FAILURE;
    }
    source->SetReference(reference.c_str());
    source->SetHeader(header);
    translation->AddValue(source.release());
  }
  // A copy, move or rename takes the source keyword's value unless the row says otherwise.
  if (translation->NoOfValues() == 0 &&
      (action == ftuCOPY || action == ftuMOVE || action == ftuRENAME)) {
    std::unique_ptr<ftuVALUE_SRC> source(new ftuVALUE_SRC);
    source->SetSource("VALUE.KEY");
    source->SetReference(f[2].c_str());
    translation->AddValue(source.release());
  }
  // The row count serves as the key: the first row is "0", the next "1". Rows that share a source
  // key therefore still get different keys.
  const std::string key = std::to_string(fttTbl_.NoOfEl());
  return utilStat(fttTbl_.AddEl(key.c_str(), translation.release()));
}
