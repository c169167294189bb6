/*
 * Keeps the process-wide verbose flag and the list of secret texts, and supplies quoting, date
 * conversion and a printer for whole SQL batches. The printer sends one statement, steps through
 * its result sets in the order the server returns them and formats each column by its mapped type.
 * A mutex guards the secret list, while the verbose flag is read and written without one.
 * Conversions between time_t and calendar fields use the local time zone.
 */
#include "SybUtils.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

bool SybUtils::debug = false;
bool SybUtils::envChecked = false;
SybaseConnection SybUtils::EmptyConnection;

bool SybUtils::isVerbose() {
  // A true flag is answered at once; a false one is final only after the environment has been
  // consulted, so later calls skip getenv.
  if (debug || envChecked) return debug;
  envChecked = true;
  const char* value = std::getenv("SYBDEBUG");
  // Text that does not start with a number parses as 0: SYBDEBUG=1 turns the flag on, while "0" or
  // "yes" leaves it off.
  if (value) debug = std::strtol(value, nullptr, 10) > 0;
  return debug;
}

void SybUtils::setVerbose(bool on) { debug = on; }

namespace {

// Registered by the callers at set-up, read by every echo, from any thread.
std::mutex& secretsMutex() {
  // A function-local static is built at the first call, so code running during another file's
  // static initialisation already finds it usable.
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& secretTexts() {
  static std::vector<std::string> texts;
  return texts;
}

}  // namespace

void SybUtils::addSecretText(const std::string& text) {
  // An empty text would match at every position, and the loop in maskSecrets would insert
  // asterisks without end.
  if (text.empty()) return;
  std::lock_guard<std::mutex> lock(secretsMutex());
  secretTexts().push_back(text);
}

void SybUtils::clearSecretTexts() {
  std::lock_guard<std::mutex> lock(secretsMutex());
  secretTexts().clear();
}

std::string SybUtils::maskSecrets(const std::string& sql) {
  std::lock_guard<std::mutex> lock(secretsMutex());
  std::string shown = sql;
  for (const std::string& secret : secretTexts()) {
    // The search resumes 8 characters on, just past the mask, so a secret made of asterisks cannot
    // match its own replacement. With secret "abc", "x=abc;" is masked at index 2 and the search
    // goes on at index 10, the semicolon.
    for (size_t at = shown.find(secret); at != std::string::npos; at = shown.find(secret, at + 8))
      shown.replace(at, secret.size(), "********");
  }
  return shown;
}

std::string SybUtils::escapeForSQL(std::string value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    escaped += c;
    // Doubling keeps the quote inside the literal: O'Brien becomes O''Brien, and quoteForSQL
    // returns 'O''Brien'.
    if (c == '\'') escaped += '\'';
  }
  return escaped;
}

std::string SybUtils::quoteForSQL(std::string value) {
  return "'" + escapeForSQL(std::move(value)) + "'";
}

void SybUtils::convertToUnixTime(const DBDATEREC& d, tm& t) {
  t = tm();
  t.tm_sec = d.datesecond;
  t.tm_min = d.dateminute;
  t.tm_hour = d.datehour;
  t.tm_mday = d.datedmonth;
  t.tm_mon = d.datemonth;
  // tm counts years from 1900, so 2024 is stored as 124.
  t.tm_year = d.dateyear - 1900;
  t.tm_wday = d.datedweek;
  // The record counts the day of the year from 1, tm from 0.
  t.tm_yday = d.datedyear - 1;
  // A negative value makes mktime work out daylight saving itself; the 0 left by tm() would
  // declare standard time.
  t.tm_isdst = -1;
}

void SybUtils::convertToUnixTimeval(const DBDATEREC& d, timeval& tv) {
  tm t;
  convertToUnixTime(d, t);
  // mktime reads the fields as local time; the milliseconds have no place in tm and are added
  // separately, 250 ms becoming 250000 microseconds.
  tv.tv_sec = mktime(&t);
  tv.tv_usec = static_cast<suseconds_t>(d.datemsecond) * 1000;
}

std::string SybUtils::convertFromUnixTime(const tm& t, bool dmy) {
  // For 5 March 2024, 14:07:09, tm_mon is 2 and the result is "14:07:09 05/03/2024" with dmy,
  // "14:07:09 03/05/2024" without.
  const std::string day = padNumber(t.tm_mday, 2);
  const std::string month = padNumber(t.tm_mon + 1, 2);
  return padNumber(t.tm_hour, 2) + ":" + padNumber(t.tm_min, 2) + ":" + padNumber(t.tm_sec, 2) +
         " " + (dmy ? day + "/" + month : month + "/" + day) + "/" + padNumber(t.tm_year + 1900, 4);
}

std::string SybUtils::convertFromUnixTime(time_t t, bool dmy) {
  tm local;
  if (!localtime_r(&t, &local)) return std::string();
  return convertFromUnixTime(local, dmy);
}

std::string SybUtils::convertFromUnixTimeval(const timeval& tv) {
  tm local;
  const time_t seconds = tv.tv_sec;
  if (!localtime_r(&seconds, &local)) return std::string();
  // Microseconds are cut to milliseconds, not rounded, and padded to three digits: 45678 gives
  // "045".
  return padNumber(local.tm_hour, 2) + ":" + padNumber(local.tm_min, 2) + ":" +
         padNumber(local.tm_sec, 2) + ":" + padNumber(static_cast<int>(tv.tv_usec / 1000), 3) +
         " " + padNumber(local.tm_mon + 1, 2) + "/" + padNumber(local.tm_mday, 2) + "/" +
         std::to_string(local.tm_year + 1900);
}

std::string SybUtils::dateToString(time_t t) {
  tm local;
  if (!localtime_r(&t, &local)) return std::string();
  return padNumber(local.tm_mday, 2) + "/" + padNumber(local.tm_mon + 1, 2) + "/" +
         padNumber(local.tm_year + 1900, 4) + " " + padNumber(local.tm_hour, 2) + ":" +
         padNumber(local.tm_min, 2) + ":" + padNumber(local.tm_sec, 2);
}

std::string SybUtils::padNumber(int n, int width) {
  std::string text = std::to_string(n);
  // Only short numbers are padded: 7 at width 2 gives "07", while 123 at width 2 stays whole.
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

void SybUtils::outOfMemory() {
  std::cerr << "Not enough memory to continue. Aborting.\n";
  std::cerr.flush();
  std::abort();
}

void SybUtils::executeAndDisplay(SybaseConnection& c, const std::string& sql) {
  executeAndDisplay(c, sql.c_str());
}

void SybUtils::executeAndDisplay(SybaseConnection& c, const char* sql) {
  SybaseResultSet r = c.execute(sql);
  if (!r.commandSucceeded()) {
    std::cout << "Command failed." << std::endl;
    return;
  }
  // hasResultSet() advances to the next set as well as testing for it, so it must run exactly once
  // per set shown.
  for (int number = 1; r.hasResultSet(); ++number) displayResultSet(r, number);
  std::cout.flush();
}

void SybUtils::displayResultSet(SybaseResultSet& r, int number) {
  std::cout << "Result Set " << number << "\n";
  int rows = 0;
  size_t nameWidth = 0;
  while (r.next()) {
    ++rows;
    const int columns = r.getColumnCount();
    // Labels are aligned to the longest column name, measured once because the columns stay the
    // same within a set. With "id" and "amount" the width is 6 and "id" gets four blanks.
    if (rows == 1) {
      for (int col = 1; col <= columns; ++col) {
        const char* name = r.getColumnName(col);
        if (name) nameWidth = std::max(nameWidth, std::string(name).size());
      }
    }
    std::cout << "\nRow " << rows << ":\n";
    for (int col = 1; col <= columns; ++col) {
      const char* name = r.getColumnName(col);
      std::string label = name ? name : "";
      if (label.size() < nameWidth) label.append(nameWidth - label.size(), ' ');
      std::cout << "\n\t" << label << ": " << displayValue(r, col);
    }
    std::cout << "\n";
  }
  std::cout << "Returned " << rows << " row(s)."
            << "\n";
}

std::string SybUtils::displayValue(SybaseResultSet& r, int col) {
  // Tested first because the value getters return 0 or an empty string for NULL, which would print
  // like real data.
  if (r.isNull(col)) return "NULL";
  switch (r.getColumnType(col)) {
    case SybaseType::Double: {
      std::ostringstream text;
      // The stream's default precision of six significant digits applies, so 1234567 prints as
      // 1.23457e+06.
      text << r.getDoubleValue(col);
      return "(Dbl)  " + text.str();
    }
    case SybaseType::Date: {
      const std::string value = r.getDateStringValue(col);
      return value.empty() ? "NULL" : "(Date) " + value;
    }
    case SybaseType::String:
    case SybaseType::Text: {
      const std::string value = r.getStringValue(col);
      // getStringValue strips trailing blanks, so a column holding only blanks is also shown as
      // NULL.
      return value.empty() ? "NULL" : "(Text) " + value;
    }
    case SybaseType::Boolean:
      return "(Bool) " + std::to_string(r.getBooleanValue(col));
    case SybaseType::Tiny:
    case SybaseType::Short:
    case SybaseType::Long:
      return "(Long) " + std::to_string(r.getLongValue(col));
    default:
      return "???";
  }
}
