// The control-software library's FITS object, over cfitsio. A file object loads every
// header of a FITS file, each into a header object of the same class, numbered from 1
// (the primary header); a header object holds its cards in order as ovrmKEYWORDs and
// is edited in memory only (writing a file is its user's business).
//
// With a dictionary given and AutoAddKeysInDic(true), loading adds every keyword the
// dictionary lacks with the type its value shows (commentary keywords as strings).
// CreateStoreFits takes the type of the value it is given from the dictionary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ehybERROR_CLASS.h"
#include "ovrmKEYWORD.h"
#include "vrmTypes.h"

class ovrmDICTIONARY;
class ovrmKEYW_FILTER;

class ovrmFITS : public ehybERROR_CLASS {
 public:
  explicit ovrmFITS(ovrmDICTIONARY* dictionary = nullptr);
  ~ovrmFITS();
  ovrmFITS(const ovrmFITS&) = delete;
  ovrmFITS& operator=(const ovrmFITS&) = delete;

  vrmCOMPL_STAT SetDictionary(ovrmDICTIONARY* dictionary);
  ovrmDICTIONARY* Dictionary() const { return dictionary_; }
  void AutoAddKeysInDic(bool on) { autoAdd_ = on; }

  // Loads every header of the file, replacing what was loaded. The file name is taken
  // as it stands (no cfitsio extended syntax). hduNo, filter, append and check are
  // accepted for the library's signature: all headers, all keywords, always replaced.
  // vrmFAILURE, with "vrmERR_LOCATE_FILE_GEN" on the stack for a file that does not
  // exist and "vrmERR_FITS_GEN" for one that cfitsio cannot read; nothing kept then.
  vrmCOMPL_STAT LoadHeader(const char* fileName, int hduNo = 0, const char* filter = nullptr,
                           int append = 0, int check = 0);
  // The header object of header n (from 1); null when there is none.
  ovrmFITS* GetHdr(int n);
  int NoOfHdrs() const { return static_cast<int>(headers_.size()); }
  const char* FitsFileName() const { return fileName_.c_str(); }

  // Operations of a header object.
  // Makes the first keyword of the name current; vrmFAILURE when there is none.
  vrmCOMPL_STAT GetKeyword(const char* name);
  // The current keyword, null when none is.
  ovrmKEYWORD* CK();
  bool KeyInBuffer(const char* name) const;
  // Adds the keyword, or updates its first occurrence keeping its comment, with value
  // pointing at a value of the keyword's dictionary type: a char text for string, a
  // utilLOGICAL (unsigned char) for logical, an int, a double. vrmFAILURE for a keyword
  // the dictionary lacks or a card cfitsio cannot make (a name or text too long).
  vrmCOMPL_STAT CreateStoreFits(const char* name, const void* value);
  // Removes the first keyword of the name; vrmFAILURE when there is none.
  vrmCOMPL_STAT RemoveKeyword(const char* name);
  // Append COMMENT or HISTORY cards holding the text (72 characters a card).
  vrmCOMPL_STAT AddComment(const char* text);
  vrmCOMPL_STAT AddHistory(const char* text);
  // Collects the names of the keywords the filter matches (with their dictionary
  // class) into the extract buffer "<count>,NAME,NAME...", in card order, a name once
  // for each card. keepStructure is accepted for the signature.
  vrmCOMPL_STAT ExtractKeywords(bool keepStructure, const ovrmKEYW_FILTER* filter);
  int NoOfExtractedKeywords() const { return noOfExtracted_; }
  const char* GetExtractBuffer() const { return extractBuffer_.c_str(); }
  // Iteration over the texts of the COMMENT cards.
  void ResetCommentPtr() { commentPtr_ = 0; }
  int NumberOfComments() const;
  // The next COMMENT text, null past the last.
  const char* GetNextComment();

  // The cards of a header object in order.
  int NumberOfKeywords() const { return static_cast<int>(keywords_.size()); }
  const ovrmKEYWORD* Keyword(int index) const;

 private:
  vrmCOMPL_STAT fail(const char* errorName, const std::string& text);
  vrmCOMPL_STAT addCommentary(const char* name, const char* text);
  void addToDictionary(const ovrmKEYWORD& keyword);
  int find(const char* name) const;

  ovrmDICTIONARY* dictionary_;
  bool autoAdd_ = false;
  std::string fileName_;
  std::vector<std::unique_ptr<ovrmFITS>> headers_;
  std::vector<ovrmKEYWORD> keywords_;
  int current_ = -1;
  size_t commentPtr_ = 0;
  std::string extractBuffer_;
  int noOfExtracted_ = 0;
};
