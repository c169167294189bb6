/*
 * Looks up quality-control settings and dumps two of the lookup tables. The constructors log in
 * through ArcDbGen and then set the table names, from which the statements are built. A lookup
 * clears the error state, runs one SELECT, copies the first row, releases the results and assigns
 * its outputs once no error was flagged. The two dumps share printTable() and differ in table,
 * column list and labels.
 */
#include "ArcQcrRep.h"

#include <iostream>
#include <string>

#include "SybUtils.h"

namespace {

// Strips blanks at both ends, then quotes: "  AB " is compared as AB. Tabs stay, and a value of
// blanks alone becomes a quoted empty string.
std::string quotedTrimmed(const ZelCString& value) {
  const std::string& s = value.str();
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return SybUtils::quoteForSQL("");
  const size_t last = s.find_last_not_of(' ');
  return SybUtils::quoteForSQL(s.substr(first, last - first + 1));
}

// The first row of a lookup; false when the command failed or found nothing.
bool firstRow(SybaseResultSet& rs) {
  // The command status is tested again after hasResultSet(), so a failure that shows up while
  // moving to the result set also counts as no row.
  return rs.commandSucceeded() && rs.hasResultSet() && rs.commandSucceeded() && rs.next();
}

}  // namespace

ArcQcrRep::ArcQcrRep(ZelCString dbAlias) : ArcDbGen(dbAlias) { getTables(); }

ArcQcrRep::ArcQcrRep(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer, ZelCString dbName)
    : ArcDbGen(dbUser, dbPasswd, dbServer, dbName) {
  getTables();
}

// Has to run before a lookup or dump, since their statements take the table names from these
// members.
void ArcQcrRep::getTables() {
  _qc_measurements = "hask_measurements";
  _qc_param = "hask_param";
  _qc_templ_sign_values = "templ_sign_values";
  _qc_ob_raw_mapping = "ob_raw_mapping";
  _qc_param_key_mapping = "param_key_mapping";
  _qc_observation_context = "observation_context";
}

int ArcQcrRep::getQcContext(ZelCString& context, ZelCString& instrument, ZelCString& mode,
                            ZelCString& tech) {
  initError();
  const std::string sql = "SELECT context FROM " + _qc_observation_context.str() +
                          " WHERE instrument = " + quotedTrimmed(instrument) +
                          "   AND mode = " + quotedTrimmed(mode) +
                          "   AND technique = " + quotedTrimmed(tech);
  SybaseResultSet rs = myDbase_.execute(sql);
  if (!firstRow(rs)) {
    // Results are released on the failure path too, so the connection is left ready for its next
    // statement.
    rs.releaseResults();
    return 1;
  }
  const std::string found = rs.getStringValue(1);
  rs.releaseResults();
  // The flag is tested after the release, so an error reported as late as that still discards the
  // value and leaves context unchanged.
  if (dbErrorFlag_) return 1;
  context = found;
  return 0;
}

int ArcQcrRep::getKeyfromParam(ZelCString& keyName, ZelCString& parName, ZelCString& context,
                               ZelCString& show, ZelCString& min, ZelCString& max) {
  initError();
  const std::string sql = "SELECT key_name, show, minVal, maxVal FROM " +
                          _qc_param_key_mapping.str() +
                          " WHERE param_name = " + quotedTrimmed(parName) +
                          "   AND context = " + quotedTrimmed(context);
  SybaseResultSet rs = myDbase_.execute(sql);
  if (!firstRow(rs)) {
    rs.releaseResults();
    return 1;
  }
  // The four columns go into locals first; the outputs are assigned together at the end or not at
  // all.
  const std::string k = rs.getStringValue(1), s = rs.getStringValue(2), lo = rs.getStringValue(3),
                    hi = rs.getStringValue(4);
  rs.releaseResults();
  if (dbErrorFlag_) return 1;
  keyName = k;
  show = s;
  min = lo;
  max = hi;
  return 0;
}

// labels must hold at least columns entries, in the order of the SELECT list. The BEGIN and END
// lines are printed even when the statement fails.
int ArcQcrRep::printTable(const ZelCString& table, const ZelCString& select,
                          const char* const labels[], int columns) {
  initError();
  SybaseResultSet rs = myDbase_.execute(select.data());
  std::cout << "TABLE: " << table << "\n"
            << "BEGIN---------\n";
  int rows = 0;
  if (rs.commandSucceeded()) {
    while (rs.hasResultSet() && rs.commandSucceeded()) {
      while (rs.next()) {
        for (int c = 1; c <= columns; ++c) {
          if (c > 1) std::cout << "  ";
          // Result columns count from 1, the label array from 0.
          std::cout << labels[c - 1] << '"' << rs.getStringValue(c) << '"';
        }
        std::cout << "\n";
        ++rows;
      }
    }
  }
  rs.releaseResults();
  std::cout << "END---------\n\n" << std::flush;
  // An empty table gives 1 as well, and rows printed before an error remain on the output.
  return (rows > 0 && !dbErrorFlag_) ? 0 : 1;
}

int ArcQcrRep::printTableContext() {
  static const char* const labels[] = {"context: ", "instrument: ", "mode: ", "technique: "};
  return printTable(_qc_observation_context,
                    "SELECT context, instrument, mode, technique FROM " + _qc_observation_context,
                    labels, 4);
}

int ArcQcrRep::printTableParamKeyMapping() {
  static const char* const labels[] = {
      "parameter: ", "context: ", "keyName: ", "show: ", "min: ", "max: "};
  return printTable(
      _qc_param_key_mapping,
      "SELECT param_name, context, key_name, show, minVal, maxVal FROM " + _qc_param_key_mapping,
      labels, 6);
}
