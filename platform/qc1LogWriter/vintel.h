// libvintel, the level-1 quality-control log writer: the record its callers fill and
// the writer itself.
#pragma once

#define VINTEL_INSTRUMENT_SIZE 512

typedef struct {
  char instrument[VINTEL_INSTRUMENT_SIZE];  // at most 511 characters
  char* qc1dic_path;                        // directory of the QC1 dictionaries
  char* vintel_path;                        // directory of the QC1 logs
  char* sorndic_path;                       // directory of additional dictionaries
  char* sorndic_list;                       // their names, comma-separated
  char** name_i;                            // the PAF file names, ended by a null pointer
  char* datetime;                           // date of the logs, YYYY-MM-DDThh:mm:ss
  int verbose;
  int typecheck;
} vintel_config;

#ifdef __cplusplus
extern "C" {
#endif

// Appends one line "<datetime, or now, ISO> <instrument> <PAF path>" per PAF file to
// <vintel_path>/QC1_<instrument>.log. 0; -1 after an error line naming what failed
// (the dictionary directory is not a directory, a PAF file cannot be read, the log
// cannot be written).
int vintel(vintel_config* config);

#ifdef __cplusplus
}
#endif
