// Where one value of a translation comes from: a keyword, a database query, a
// function (a plug-in command) or a constant.
#pragma once

#include "ftuBASE.h"
#include "utilHASH.h"

enum ftuSRC_TYPE {
  ftuSRC_UNKNOWN = 0,
  ftuSRC_KEY = 1,
  ftuSRC_DB = 2,
  ftuSRC_FCT = 3,
  ftuSRC_CONST = 4
};

class ftuVALUE_SRC : public ftuBASE {
 public:
  ftuVALUE_SRC();
  ~ftuVALUE_SRC() = default;
  ftuVALUE_SRC(const ftuVALUE_SRC&) = delete;
  ftuVALUE_SRC& operator=(const ftuVALUE_SRC&) = delete;

  // Classifies a source tag of the table by the first of ".KEY", ".DB", ".FCT" and
  // the constant tags (".CONST", "FILE.RENAME.PREFIX", "FILE.SPLIT.PREFIX",
  // "FILE.PATH.BASE") that it contains. Any other tag is pushed FATAL and FAILURE
  // returned, the source unchanged.
  utilSTAT SetSource(const char* tag);
  // Stores the text without blanks, line feeds and tabs at its ends.
  utilSTAT SetReference(const char* text);
  utilSTAT SetAttribute(int attribute);
  utilSTAT SetHeader(int header);

  ftuSRC_TYPE GetSource() const { return source_; }
  const char* GetReference() const { return reference_; }
  int GetAttribute() const { return attribute_; }
  // -1 when the source names no header.
  int GetHeader() const { return header_; }

 private:
  ftuSRC_TYPE source_;
  char reference_[vrmTEXT_SIZE];
  int attribute_;
  int header_;
};

// Element deleter of the value-source tables; nothing for a null element.
void fttValueSrcDeleteEl(void* element);

// The value sources of a translation, in table order, owned by the table.
class ftuVALUE_SRC_HASH : public utilHASH {
 public:
  ftuVALUE_SRC_HASH() : utilHASH(fttValueSrcDeleteEl) {}
};
