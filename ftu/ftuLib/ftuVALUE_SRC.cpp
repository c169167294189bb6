/*
 * Describes where one value comes from: a tag of the table is mapped to a source type, and the
 * reference, attribute and header are stored beside it.
 */
#include "ftuVALUE_SRC.h"

#include <cstdio>
#include <cstring>

#include "vrmString.h"

ftuVALUE_SRC::ftuVALUE_SRC() : source_(ftuSRC_UNKNOWN), reference_(), attribute_(-1), header_(-1) {}

utilSTAT ftuVALUE_SRC::SetSource(const char* tag) {
  static const struct {
    const char* part;
    ftuSRC_TYPE source;
  } TAGS[] = {{".KEY", ftuSRC_KEY},
              {".DB", ftuSRC_DB},
              {".FCT", ftuSRC_FCT},
              {".CONST", ftuSRC_CONST},
              {"FILE.RENAME.PREFIX", ftuSRC_CONST},
              {"FILE.SPLIT.PREFIX", ftuSRC_CONST},
              {"FILE.PATH.BASE", ftuSRC_CONST}};
  // The order of TAGS decides, not the position in the tag: "VALUE.KEY@1" contains ".KEY" and
  // gives ftuSRC_KEY. A null tag matches no entry and ends in the error below.
  for (const auto& entry : TAGS) {
    if (tag != nullptr && std::strstr(tag, entry.part) != nullptr) {
      source_ = entry.source;
      return SUCCESS;
    }
  }
  Compose("Unknown source tag %s found in FTT file.", tag ? tag : "");
  Push(utilERR_FATAL);
  return FAILURE;
}

utilSTAT ftuVALUE_SRC::SetReference(const char* text) {
  std::snprintf(reference_, sizeof reference_, "%s", text ? text : "");
  // Trimmed after the copy, so leading blanks use up room in the buffer.
  vrmTrimString(reference_, " \n\t");
  return SUCCESS;
}

utilSTAT ftuVALUE_SRC::SetAttribute(int attribute) {
  attribute_ = attribute;
  return SUCCESS;
}

utilSTAT ftuVALUE_SRC::SetHeader(int header) {
  header_ = header;
  return SUCCESS;
}

void fttValueSrcDeleteEl(void* element) { delete static_cast<ftuVALUE_SRC*>(element); }
