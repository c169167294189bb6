/*
 * Reads the headers of a FITS file through cfitsio and works on them in memory. The object that
 * loads a file holds one child object per HDU in headers_, and each child keeps its cards in
 * keywords_. The edits here change that list and not the file. Two positions walk the list,
 * current_ for GetKeyword and CK and commentPtr_ for GetNextComment, and a removal adjusts both.
 * The dictionary is borrowed and shared with the children; looking a keyword up in it moves its
 * current entry.
 */
#include "ovrmFITS.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ovrmDICTIONARY.h"
#include "ovrmKEYW_FILTER.h"

namespace {

// cfitsio's fitsfile, closed when it goes.
struct FitsCloser {
  void operator()(fitsfile* file) const {
    int status = 0;
    fits_close_file(file, &status);
  }
};
using FitsFile = std::unique_ptr<fitsfile, FitsCloser>;

std::string cfitsioText(int status) {
  char text[FLEN_STATUS] = {0};
  fits_get_errstatus(status, text);
  // cfitsio keeps its messages in a stack of its own; emptying it stops old ones from turning up
  // with a later error.
  fits_clear_errmsg();
  return text;
}

// The value text of a card for a typed value, or false for an unknown type.
bool valueText(vrmPAR_TYPE type, const void* value, std::string& text) {
  // The type decides how the pointer is read: as text, one unsigned char, an int or a double. The
  // caller must pass exactly that.
  char buffer[FLEN_VALUE] = {0};
  switch (type) {
    case vrmSTRING: {
      // A FITS string: quotes doubled, at least 8 characters, at most 68 in a card.
      std::string quoted = "'";
      // The opening quote counts in the size, so filling up to 9 gives 8 characters. With both
      // quotes 70 is the limit, and a doubled quote uses two places.
      for (const char* c = static_cast<const char*>(value); *c != '\0'; ++c) {
        if (*c == '\'') quoted += '\'';
        quoted += *c;
      }
      while (quoted.size() < 9) quoted += ' ';
      quoted += '\'';
      if (quoted.size() > 70) return false;
      text = quoted;
      return true;
    }
    case vrmLOGICAL:
      std::snprintf(buffer, sizeof buffer, "%s",
                    *static_cast<const unsigned char*>(value) ? "T" : "F");
      break;
    case vrmINTEGER:
      std::snprintf(buffer, sizeof buffer, "%d", *static_cast<const int*>(value));
      break;
    case vrmDOUBLE: {
      std::snprintf(buffer, sizeof buffer, "%.15G", *static_cast<const double*>(value));
      // 3.0 prints as "3" and becomes "3.", which keeps it a real on the card. An exponent, NAN or
      // INF contains E or N and is left alone.
      if (std::strpbrk(buffer, ".EN") == nullptr) std::strcat(buffer, ".");
      break;
    }
    default:
      return false;
  }
  text = buffer;
  return true;
}

}  // namespace

ovrmFITS::ovrmFITS(ovrmDICTIONARY* dictionary) : dictionary_(dictionary) {}

ovrmFITS::~ovrmFITS() = default;

vrmCOMPL_STAT ovrmFITS::SetDictionary(ovrmDICTIONARY* dictionary) {
  dictionary_ = dictionary;
  // The children took their pointer when they were loaded and would otherwise go on using the old
  // dictionary.
  for (auto& header : headers_) header->dictionary_ = dictionary;
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmFITS::fail(const char* errorName, const std::string& text) {
  // The text goes in through %s, so a percent sign in a file name is not read as a conversion;
  // errorName must contain none.
  std::string format = std::string(errorName) + ": %s";
  errAdd(ErrStack(), "ovrm", "ovrmFITS", format.c_str(), text.c_str());
  ErrStatus(vrmFAILURE);
  return vrmFAILURE;
}

void ovrmFITS::addToDictionary(const ovrmKEYWORD& keyword) {
  if (!autoAdd_ || dictionary_ == nullptr || *keyword.Name() == '\0') return;
  // An existing entry wins over what the card says.
  if (dictionary_->KeyInDic(keyword.Name())) return;
  dictionary_->StoreKeyword(keyword.Name(), keyword.ParType(), keyword.Comment());
}

vrmCOMPL_STAT ovrmFITS::LoadHeader(const char* fileName, int, const char*, int, int) {
  // Cleared before anything can fail, so a failed load leaves no headers of the previous file.
  headers_.clear();
  fileName_.clear();
  struct stat info;
  if (fileName == nullptr || stat(fileName, &info) != 0)
    return fail("vrmERR_LOCATE_FILE_GEN",
                std::string("Cannot locate file ") + (fileName ? fileName : "(null)"));
  fitsfile* raw = nullptr;
  int status = 0;
  // This call takes the name literally, so brackets in it are not read as cfitsio's extended file
  // name syntax.
  if (fits_open_diskfile(&raw, fileName, READONLY, &status) != 0)
    return fail("vrmERR_FITS_GEN", std::string(fileName) + ": " + cfitsioText(status));
  FitsFile file(raw);
  int hdus = 0;
  fits_get_num_hdus(file.get(), &hdus, &status);
  // Headers collect here and are taken over only when all HDUs were read. Keywords already added
  // to the dictionary stay there even if the load fails.
  std::vector<std::unique_ptr<ovrmFITS>> loaded;
  for (int hdu = 1; status == 0 && hdu <= hdus; ++hdu) {
    int type = 0;
    int cards = 0;
    if (fits_movabs_hdu(file.get(), hdu, &type, &status) != 0) break;
    if (fits_get_hdrspace(file.get(), &cards, nullptr, &status) != 0) break;
    auto header = std::make_unique<ovrmFITS>(dictionary_);
    header->autoAdd_ = autoAdd_;
    header->fileName_ = fileName;
    for (int n = 1; n <= cards; ++n) {
      char card[FLEN_CARD] = {0};
      // This leaves only the card loop; the outer loop then ends on the status, and the load fails
      // below.
      if (fits_read_record(file.get(), n, card, &status) != 0) break;
      header->keywords_.push_back(ovrmKEYWORD::FromCard(card));
      addToDictionary(header->keywords_.back());
    }
    loaded.push_back(std::move(header));
  }
  if (status != 0)
    return fail("vrmERR_FITS_GEN", std::string(fileName) + ": " + cfitsioText(status));
  headers_ = std::move(loaded);
  fileName_ = fileName;
  return vrmSUCCESS;
}

ovrmFITS* ovrmFITS::GetHdr(int n) {
  // n counts from 1, as HDUs do: 1 gives headers_[0]. The header stays owned by this object and
  // goes with the next LoadHeader.
  if (n < 1 || n > NoOfHdrs()) return nullptr;
  return headers_[static_cast<size_t>(n - 1)].get();
}

int ovrmFITS::find(const char* name) const {
  if (name == nullptr) return -1;
  // The first card of that name is found, so of several COMMENT cards only the first can be
  // reached this way.
  for (size_t i = 0; i < keywords_.size(); ++i)
    if (std::strcmp(keywords_[i].Name(), name) == 0) return static_cast<int>(i);
  return -1;
}

vrmCOMPL_STAT ovrmFITS::GetKeyword(const char* name) {
  // A miss stores -1, so CK then gives null and not the keyword found before.
  current_ = find(name);
  return current_ < 0 ? vrmFAILURE : vrmSUCCESS;
}

ovrmKEYWORD* ovrmFITS::CK() {
  if (current_ < 0 || current_ >= NumberOfKeywords()) return nullptr;
  return &keywords_[static_cast<size_t>(current_)];
}

bool ovrmFITS::KeyInBuffer(const char* name) const { return find(name) >= 0; }

vrmCOMPL_STAT ovrmFITS::CreateStoreFits(const char* name, const void* value) {
  if (name == nullptr || value == nullptr) return fail("vrmERR_KEYW_GEN", "null keyword or value");
  // The entry supplies the type by which value is read, so a keyword without one is refused. It
  // also stays current for ComField below.
  if (dictionary_ == nullptr || dictionary_->LookUp(name) != vrmSUCCESS)
    return fail("vrmERR_KEYW_GEN", std::string("Keyword not in dictionary: ") + name);
  std::string text;
  if (!valueText(dictionary_->DicKeywType(), value, text))
    return fail("vrmERR_KEYW_GEN", std::string("Cannot write the value of ") + name);
  // An existing card keeps its comment and place; a new one takes the dictionary's comment and
  // goes to the end.
  const int at = find(name);
  std::string comment =
      at >= 0 ? keywords_[static_cast<size_t>(at)].Comment() : dictionary_->ComField();
  char card[FLEN_CARD] = {0};
  int status = 0;
  const std::string cardName = ovrmKEYWORD::CardName(name);
  char keyName[FLEN_KEYWORD] = {0};
  std::snprintf(keyName, sizeof keyName, "%s", cardName.c_str());
  // snprintf cuts a name that is too long, so the size test refuses it before a card is made. The
  // status is still 0 then, and BAD_KEYCHAR supplies the message.
  if (cardName.size() >= sizeof keyName ||
      ffmkky(keyName, const_cast<char*>(text.c_str()), comment.c_str(), card, &status) != 0)
    return fail("vrmERR_KEYW_GEN", std::string("Cannot make a card for ") + name + ": " +
                                       cfitsioText(status ? status : BAD_KEYCHAR));
  ovrmKEYWORD keyword = ovrmKEYWORD::FromCard(card);
  // The card is read back because a name that changed on the way could not be found again by the
  // caller's spelling.
  if (std::strcmp(keyword.Name(), name) != 0)
    return fail("vrmERR_KEYW_GEN", std::string("Keyword name does not fit a card: ") + name);
  if (at >= 0)
    keywords_[static_cast<size_t>(at)] = keyword;
  else
    keywords_.push_back(keyword);
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmFITS::RemoveKeyword(const char* name) {
  const int at = find(name);
  if (at < 0) return fail("vrmERR_KEYW_GEN", std::string("No keyword ") + (name ? name : ""));
  keywords_.erase(keywords_.begin() + at);
  // With current_ at 5, removing 3 gives 4, removing 5 gives -1 and removing 7 changes nothing.
  if (current_ == at)
    current_ = -1;
  else if (current_ > at)
    --current_;
  // This is the next card to read: at 4, removing 3 gives 3, so no comment is skipped. Removing 4
  // itself leaves it on the card that moved up.
  if (commentPtr_ > static_cast<size_t>(at)) --commentPtr_;
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmFITS::addCommentary(const char* name, const char* text) {
  if (text == nullptr) return fail("vrmERR_KEYW_GEN", "null text");
  constexpr size_t PER_CARD = 72;
  const std::string all = text;
  size_t start = 0;
  // Runs at least once, so an empty text still makes a card. 100 characters make two, of 72 and
  // 28.
  do {
    // The name is padded to 8 columns and must not be longer, or the count would wrap; both
    // callers pass seven letters.
    std::string card =
        std::string(name) + std::string(8 - std::strlen(name), ' ') + all.substr(start, PER_CARD);
    keywords_.push_back(ovrmKEYWORD::FromCard(card));
    start += PER_CARD;
  } while (start < all.size());
  return vrmSUCCESS;
}

vrmCOMPL_STAT ovrmFITS::AddComment(const char* text) { return addCommentary("COMMENT", text); }

vrmCOMPL_STAT ovrmFITS::AddHistory(const char* text) { return addCommentary("HISTORY", text); }

vrmCOMPL_STAT ovrmFITS::ExtractKeywords(bool, const ovrmKEYW_FILTER* filter) {
  extractBuffer_.clear();
  noOfExtracted_ = 0;
  if (filter == nullptr) return fail("vrmERR_KEYW_GEN", "no filter");
  std::string names;
  for (const ovrmKEYWORD& keyword : keywords_) {
    if (*keyword.Name() == '\0') continue;
    const char* keywClass = "";
    if (dictionary_ != nullptr && dictionary_->LookUp(keyword.Name()) == vrmSUCCESS)
      keywClass = dictionary_->KeywClass();
    if (!filter->Match(keyword.Name(), keywClass)) continue;
    names += ",";
    names += keyword.Name();
    ++noOfExtracted_;
  }
  // The count comes first, then each name after a comma, as in "2,CATG,MODE"; no match gives "0".
  extractBuffer_ = std::to_string(noOfExtracted_) + names;
  return vrmSUCCESS;
}

int ovrmFITS::NumberOfComments() const {
  int count = 0;
  for (const ovrmKEYWORD& keyword : keywords_)
    if (std::strcmp(keyword.Name(), "COMMENT") == 0) ++count;
  return count;
}

const char* ovrmFITS::GetNextComment() {
  while (commentPtr_ < keywords_.size()) {
    // The position moves on before the test, so the next call resumes behind the comment returned.
    const ovrmKEYWORD& keyword = keywords_[commentPtr_++];
    if (std::strcmp(keyword.Name(), "COMMENT") == 0) return keyword.Value();
  }
  return nullptr;
}

const ovrmKEYWORD* ovrmFITS::Keyword(int index) const {
  // The index counts from 0, unlike the header number of GetHdr.
  if (index < 0 || index >= NumberOfKeywords()) return nullptr;
  return &keywords_[static_cast<size_t>(index)];
}
