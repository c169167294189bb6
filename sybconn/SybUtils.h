// Static helpers shared by every user of the connection library: the verbose switch,
// SQL quoting, date conversions and the result printer of the SQL test tool.
#pragma once

// clang-format off
#include <sybfront.h>
#include <sybdb.h>
// clang-format on

#include <sys/time.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "SybaseConnection.h"

class SybUtils {
 public:
  // The library's verbose flag; SYBDEBUG is read once, at the first question asked
  // while the flag is false.
  static bool isVerbose();
  static void setVerbose(bool on);

  // Texts the statement echo prints as asterisks (passwords that statements carry);
  // process-wide. An empty text is ignored.
  static void addSecretText(const std::string& text);
  static void clearSecretTexts();
  // The statement as the echo shows it: every registered text replaced by "********".
  static std::string maskSecrets(const std::string& sql);

  static std::string escapeForSQL(std::string value);
  static std::string quoteForSQL(std::string value);

  // The date record is the one dbdatecrack fills (month and weekday from 0).
  static void convertToUnixTime(const DBDATEREC& d, tm& t);
  static void convertToUnixTimeval(const DBDATEREC& d, timeval& tv);
  // HH:MM:SS DD/MM/YYYY (dmy) or HH:MM:SS MM/DD/YYYY.
  static std::string convertFromUnixTime(const tm& t, bool dmy);
  static std::string convertFromUnixTime(time_t t, bool dmy);
  // HH:MM:SS:mmm MM/DD/YYYY, a datetime literal the server accepts.
  static std::string convertFromUnixTimeval(const timeval& tv);
  // DD/MM/YYYY HH:MM:SS.
  static std::string dateToString(time_t t);

  static void executeAndDisplay(SybaseConnection& c, const std::string& sql);
  static void executeAndDisplay(SybaseConnection& c, const char* sql);

  [[noreturn]] static void outOfMemory();

  // Never connected; for callers that need a connection object without a server.
  static SybaseConnection EmptyConnection;

 private:
  friend struct SybUtilsTestAccess;

  static std::string padNumber(int n, int width);
  static std::string displayValue(SybaseResultSet& r, int col);
  static void displayResultSet(SybaseResultSet& r, int number);

  // Process-wide, without a lock by design.
  static bool debug;
  static bool envChecked;
};
