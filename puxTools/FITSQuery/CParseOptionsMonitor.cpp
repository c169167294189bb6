/*
 * Stores seven run counters as given: neither constructor computes or checks anything, and the
 * public fields can be changed freely afterwards.
 */
#include "CParseOptionsMonitor.h"

// All seven parameters have the same type, so swapped arguments compile unnoticed; callers must
// keep to the declared order.
CParseOptionsMonitor::CParseOptionsMonitor(t_int_32 nbBlockConfFileRead, t_int_32 nbFITSInputFiles,
                                           t_int_32 nbExtractedFromWhereKW,
                                           t_int_32 nbExtractedFromSelectKW, t_int_32 nbManagedKW,
                                           t_int_32 nbClassAdRetrieved, t_int_32 nbClassAdResult)
    : _nbBlockConfFileRead(nbBlockConfFileRead),
      _nbFITSInputFiles(nbFITSInputFiles),
      _nbExtractedFromWhereKW(nbExtractedFromWhereKW),
      _nbExtractedFromSelectKW(nbExtractedFromSelectKW),
      _nbManagedKW(nbManagedKW),
      _nbClassAdRetrieved(nbClassAdRetrieved),
      _nbClassAdResult(nbClassAdResult) {}

// Copies field by field: a counter added to the class must be added here too, or a copy would hold
// an indeterminate value.
CParseOptionsMonitor::CParseOptionsMonitor(const CParseOptionsMonitor& rParsOptMon)
    : _nbBlockConfFileRead(rParsOptMon._nbBlockConfFileRead),
      _nbFITSInputFiles(rParsOptMon._nbFITSInputFiles),
      _nbExtractedFromWhereKW(rParsOptMon._nbExtractedFromWhereKW),
      _nbExtractedFromSelectKW(rParsOptMon._nbExtractedFromSelectKW),
      _nbManagedKW(rParsOptMon._nbManagedKW),
      _nbClassAdRetrieved(rParsOptMon._nbClassAdRetrieved),
      _nbClassAdResult(rParsOptMon._nbClassAdResult) {}
