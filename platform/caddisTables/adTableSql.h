// What the table units share: the medium's table names, running a statement and
// reading its rows, the table side's messages.
#pragma once

#include <sybdb.h>

#include <functional>
#include <string>

#include "adTables.h"

struct AD_TABLES {
  std::string files;    // "<database>..<file table>"
  std::string volumes;  // "<database>..<volume table>"
};

void adTableMessage(int status, ...);
int adTablesFor(AD_MEDIUM medium, AD_TABLES* tables);
// Runs sql; each row of its results goes to perRow (which returns 0 or a negative
// status). 0, or negative with ad_msg set.
int adRun(DBPROCESS* dbproc, const std::string& sql,
          const std::function<int(DBPROCESS*)>& perRow = nullptr);
std::string adQuote(const char* text);
std::string adCrcText(AD_VOLCRC crc);
// Text column into a fixed field of size bytes. 0, or negative.
int adText(DBPROCESS* dbproc, int column, char* field, int size);
