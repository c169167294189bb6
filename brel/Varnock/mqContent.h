// The frame description read for a unit's summary file, and the texts written there.
#pragma once

#include <sybdb.h>

struct OBS_PRODUCT {
  char dpId_[46];
  char insId_[31];
  char progId_[21];
  char dpCat_[31];
  double expTime_;
  int ra_;   // milliarcseconds
  int dec_;  // milliarcseconds
  char object_[65];
  char insMode_[41];
  char obsName_[71];
  char origFile_[129];
  char filterPath_[256];
  char grisPath_[256];
  char gratPath_[256];
  char slitPath_[256];
};

// The value the frame ingestion stores for a coordinate it could not read.
constexpr int MQ_UNREAD_COORDINATE = -2147483647 - 1;

// 0 and the frame of fileId, else non-zero (no row, or a failing database call).
int getObsProduct(const char* fileId, OBS_PRODUCT* product, DBPROCESS* dbproc);
// "[-]dd:mm:s.s" of milliarcseconds (hours when rightAscension: divided by 15 first);
// an empty text for the unread value. text holds at least 32 bytes.
void formatCoordinate(int milliarcseconds, bool rightAscension, char* text, int size);
