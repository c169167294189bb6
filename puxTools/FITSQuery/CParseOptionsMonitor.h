// The counters the FITS header query tool reports at the end of a run; its main
// program fills and reads them.
#pragma once

#include "FITSQueryTypes.h"

class CParseOptionsMonitor {
 public:
  CParseOptionsMonitor(t_int_32 nbBlockConfFileRead, t_int_32 nbFITSInputFiles,
                       t_int_32 nbExtractedFromWhereKW, t_int_32 nbExtractedFromSelectKW,
                       t_int_32 nbManagedKW, t_int_32 nbClassAdRetrieved, t_int_32 nbClassAdResult);
  CParseOptionsMonitor(const CParseOptionsMonitor& rParsOptMon);

  t_int_32 _nbBlockConfFileRead;
  t_int_32 _nbFITSInputFiles;
  t_int_32 _nbExtractedFromWhereKW;
  t_int_32 _nbExtractedFromSelectKW;
  t_int_32 _nbManagedKW;
  t_int_32 _nbClassAdRetrieved;
  t_int_32 _nbClassAdResult;
};
