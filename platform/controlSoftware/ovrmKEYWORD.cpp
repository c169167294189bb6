/*
 * Builds keywords either from a ready name, value and type, or by taking a FITS card apart with
 * cfitsio. FromCard stores the card and name first and starts from a value-less type, so every
 * early return still gives a usable keyword. Values stay text throughout; Double and Integer
 * convert that text anew at each call.
 */
#include "ovrmKEYWORD.h"

#include <fitsio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

ovrmKEYW_TYPE keywordType(vrmPAR_TYPE type) {
  switch (type) {
    case vrmSTRING:
      return ovrmKEYW_STRING;
    case vrmLOGICAL:
      return ovrmKEYW_LOGICAL;
    case vrmINTEGER:
      return ovrmKEYW_INTEGER;
    case vrmDOUBLE:
      return ovrmKEYW_DOUBLE;
    default:
      return ovrmKEYW_NO_VALUE;
  }
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string trimBoth(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// 'O''Brien  ' gives O'Brien (trailing blanks of a FITS string are not significant).
std::string unquoteFitsString(const std::string& quoted) {
  std::string text;
  // Starts at 1 to skip the opening quote. A doubled quote yields one quote; a single one ends the
  // string, and what follows it is dropped.
  for (size_t i = 1; i < quoted.size(); ++i) {
    if (quoted[i] == '\'') {
      if (i + 1 < quoted.size() && quoted[i + 1] == '\'') {
        text += '\'';
        ++i;
        continue;
      }
      break;
    }
    text += quoted[i];
  }
  return trimRight(text);
}

std::string parseName(const std::string& card) {
  // The 9 is the length of the prefix. In "HIERARCH ZEB DET WIN = 5" the equals sign is at 21, so
  // 12 characters are taken, trimmed and dotted to "ZEB.DET.WIN".
  if (card.compare(0, 9, "HIERARCH ") == 0) {
    size_t equals = card.find('=');
    std::string name =
        trimBoth(card.substr(9, equals == std::string::npos ? std::string::npos : equals - 9));
    std::replace(name.begin(), name.end(), ' ', '.');
    return name;
  }
  return trimBoth(card.substr(0, std::min<size_t>(8, card.size())));
}

}  // namespace

ovrmKEYWORD::ovrmKEYWORD(const std::string& name, const std::string& value, vrmPAR_TYPE type)
    : name_(name), value_(value), parType_(type), type_(keywordType(type)) {}

ovrmKEYWORD ovrmKEYWORD::FromCard(const std::string& text) {
  ovrmKEYWORD keyword;
  // Cut so that the text and its terminating null fit the buffer of FLEN_CARD characters handed to
  // cfitsio below.
  keyword.card_ = trimRight(text.substr(0, std::min<size_t>(FLEN_CARD - 1, text.size())));
  if (keyword.card_.empty()) keyword.card_ = " ";  // a blank card still has a card
  keyword.name_ = parseName(keyword.card_);
  keyword.parType_ = vrmSTRING;
  keyword.type_ = ovrmKEYW_NO_VALUE;

  char card[FLEN_CARD] = {0};
  std::strncpy(card, keyword.card_.c_str(), FLEN_CARD - 1);
  char value[FLEN_VALUE] = {0};
  char comment[FLEN_COMMENT] = {0};
  int status = 0;
  const bool commentary =
      keyword.name_.empty() || keyword.name_ == "COMMENT" || keyword.name_ == "HISTORY";
  // Without HIERARCH, a value needs "=" in column 9 followed by a blank. Trailing blanks are
  // already trimmed, so a card ending right at the "=" counts too, and its size is tested before
  // index 9 is read.
  const bool valueCard = !commentary && (keyword.card_.compare(0, 9, "HIERARCH ") == 0 ||
                                         (keyword.card_.size() >= 9 && keyword.card_[8] == '=' &&
                                          (keyword.card_.size() == 9 || keyword.card_[9] == ' ')));
  if (!valueCard) {
    keyword.value_ = keyword.card_.size() > 8 ? trimRight(keyword.card_.substr(8)) : "";
    return keyword;
  }
  if (ffpsvc(card, value, comment, &status) != 0) return keyword;
  keyword.comment_ = comment;
  char dtype = 0;
  status = 0;
  // A card with "=" but no value keeps its comment and stays ovrmKEYW_NO_VALUE.
  if (value[0] == '\0' || ffdtyp(value, &dtype, &status) != 0) return keyword;
  switch (dtype) {
    case 'C':
      keyword.value_ = unquoteFitsString(value);
      keyword.type_ = ovrmKEYW_STRING;
      break;
    case 'L':
      keyword.value_ = value;
      keyword.parType_ = vrmLOGICAL;
      keyword.type_ = ovrmKEYW_LOGICAL;
      break;
    case 'I':
      keyword.value_ = value;
      keyword.parType_ = vrmINTEGER;
      keyword.type_ = ovrmKEYW_INTEGER;
      break;
    case 'F':
      keyword.value_ = value;
      keyword.parType_ = vrmDOUBLE;
      keyword.type_ = ovrmKEYW_DOUBLE;
      break;
    // Parameter types have no complex kind, so ParType stays vrmSTRING and only Type tells the
    // difference.
    default:
      keyword.value_ = value;
      keyword.type_ = ovrmKEYW_COMPLEX;
      break;
  }
  return keyword;
}

std::string ovrmKEYWORD::ValueString() const {
  if (type_ == ovrmKEYW_STRING) return "\"" + value_ + "\"";
  return value_;
}

std::string ovrmKEYWORD::CardName(const std::string& name) {
  // A short name with a dot also takes the long form: "A.B" gives "HIERARCH A B".
  if (name.size() <= 8 && name.find('.') == std::string::npos) return name;
  std::string spaced = name;
  std::replace(spaced.begin(), spaced.end(), '.', ' ');
  return "HIERARCH " + spaced;
}

double ovrmKEYWORD::Double() const { return std::strtod(value_.c_str(), nullptr); }

int ovrmKEYWORD::Integer() const {
  errno = 0;
  long value = std::strtol(value_.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

vrmPAR_TYPE ovrmKEYWORD::TypeOf(const std::string& value) {
  if (value == "T" || value == "F") return vrmLOGICAL;
  // Must come before strtol, which would stop at the end of an empty text at once and make it an
  // integer.
  if (value.empty()) return vrmSTRING;
  const char* text = value.c_str();
  char* end = nullptr;
  errno = 0;
  std::strtol(text, &end, 10);
  // "12.5" stops at the dot and goes on to strtod; an integer too large for long sets errno and
  // becomes a double as well. "12abc" fails both tests and is a string.
  if (*end == '\0' && errno == 0) return vrmINTEGER;
  std::strtod(text, &end);
  if (end != text && *end == '\0') return vrmDOUBLE;
  return vrmSTRING;
}
