// Dunvale: queues one ready package directory of a media request as one media unit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sybdb.h>

#include "amRecords.h"

constexpr int PQ_PATH_SIZE = 4096;

struct GLOBALS {
  DBPROCESS* g_dbproc1 = nullptr;
  bool g_full = false;
  FILE* g_log_fp = nullptr;
  int g_media_id = -1;
  bool g_verbose = false;
  bool g_version = false;
  bool g_unqueue = false;
  char g_pkgpath[PQ_PATH_SIZE] = "";
  // Bytes; 64 bits, since a DVD-sized package passes 2 GiB.
  int64_t g_totalsize = 0;
};

extern GLOBALS globals;
extern char pq_msg[];

extern const char* const PQ_VERSION;
extern const char* const PQ_LONG_VERSION;

void pq_format_message(int status, ...);
// Mode 0: log and terminal; mode 1: log, terminal only with -v (or no log yet).
void pq_print_message(int mode);
// Message status, the library's text appended and cleared, printed in mode 0; status.
int pq_library_error(int status, char* libraryText);

void init_globals();
// 0 to go on, 1 after -V, or -10.
int parse_cmd_line(int argc, char** argv);

int createUnit(const char* pkgId, AM_UNIT* unit);
int unitDelete(AM_UNIT* unit);
int ingest(const char* top, const char* path, const char* pkgId);
int verify(const char* top);
