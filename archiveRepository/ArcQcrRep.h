// The quality-control repository: the context of an instrument set-up, the keyword and
// limits of a parameter in a context, and dumps of those lookup tables.
#pragma once
#include "ArcDbGen.h"

class ArcQcrRep : public ArcDbGen {
 public:
  explicit ArcQcrRep(ZelCString dbAlias);
  ArcQcrRep(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer, ZelCString dbName);

  // 0 with context filled; 1 (context unchanged) when nothing matches or on error.
  int getQcContext(ZelCString& context, ZelCString& instrument, ZelCString& mode, ZelCString& tech);
  // 0 with keyName, show, min and max filled; 1 (outputs unchanged) otherwise.
  int getKeyfromParam(ZelCString& keyName, ZelCString& parName, ZelCString& context,
                      ZelCString& show, ZelCString& min, ZelCString& max);
  // Print one table on standard output; 0 when a row was printed without error.
  int printTableContext();
  int printTableParamKeyMapping();

  // Table names of the connection's current database.
  ZelCString _qc_measurements;
  ZelCString _qc_param;
  ZelCString _qc_templ_sign_values;
  ZelCString _qc_ob_raw_mapping;
  ZelCString _qc_param_key_mapping;
  ZelCString _qc_observation_context;
  ZelCString qc_reportsTab_;
  ZelCString qcr_paramTab_;

 protected:
  void getTables();

 private:
  // Runs select and prints each row as label "value" pairs; 0 when a row was printed.
  int printTable(const ZelCString& table, const ZelCString& select, const char* const labels[],
                 int columns);
};
