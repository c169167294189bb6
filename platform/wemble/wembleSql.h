// What every table call of the media archive library repeats: names, statements,
// row reads and the failure report.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <sybdb.h>

namespace wemble {

// db..table of a configured table name.
std::string table(const char* name);
std::string quote(const char* text);
std::string quote(char code);
std::string time(time_t when);

// -10 with its message when amInit has not run, else 0.
int checkInit();
// Formats status, appends and clears db_msg; returns status.
int failure(int status);

// Runs a statement; *count receives the rows it changed. 0 or -3.
int execute(DBPROCESS* db, const std::string& sql, int* count = nullptr);
// Runs a select and hands each row to row (0 to go on, negative to stop with it).
// 0, -3, or row's negative status.
int select(DBPROCESS* db, const std::string& sql, const std::function<int(DBPROCESS*)>& row);

// Column reads; failures are -4 with the wrapper's text.
int text(DBPROCESS* db, int column, char* buffer, int size);
int integer(DBPROCESS* db, int column, int* value);
int real(DBPROCESS* db, int column, float* value);
int when(DBPROCESS* db, int column, time_t* value);
// A one-character code column; empty (a blank stored without its blank) reads ' '.
int code(DBPROCESS* db, int column, char* value);

}  // namespace wemble
