/*
 * Steps through the results of one executed command and converts the current row's columns to C++
 * values. hasResultSet() selects a set, next() loads a row, and the column getters then read that
 * row straight from DB-Library's buffers, so their raw pointers hold only until the row changes.
 * Each object keeps the command counter and login generation its connection had at creation, and a
 * later execute(), disconnect() or reconnect makes it invalid. The connection is held by plain
 * pointer and must outlive the result.
 */
#include "SybaseResultSet.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>

#include "SybUtils.h"
#include "SybaseConnection.h"

namespace {
// DB-Library's default datetime text is about 26 characters; the buffer leaves room.
const int DATE_TEXT_BUFFER = 64;

// Copies the bytes instead of casting the pointer, because column data carries no alignment
// promise for T.
template <typename T>
T readAs(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}
}  // namespace

SybaseResultSet::SybaseResultSet()
    : myCommandIdx(0), retcode(CommandFailed), myConnection(nullptr), myLoginGeneration(0) {}

// Runs after execute() has raised the counter, so the copies taken here match the connection until
// its next command or login change.
SybaseResultSet::SybaseResultSet(SybaseConnection* c, int rc)
    : myCommandIdx(c ? c->commandIndex : 0),
      retcode(c && c->isConnected() && rc == SUCCEED ? CommandSucceeded : CommandFailed),
      myConnection(c),
      myLoginGeneration(c ? c->loginGeneration : 0) {}

// Both values are needed: after a reconnect the counter starts again at 0, so command 1 of the new
// login would otherwise match a result of command 1 of the old one.
int SybaseResultSet::isValid() const {
  return myConnection && myConnection->commandIndex == myCommandIdx &&
                 myConnection->loginGeneration == myLoginGeneration
             ? 1
             : 0;
}

int SybaseResultSet::commandSucceeded() const {
  return isValid() && retcode == CommandSucceeded ? 1 : 0;
}

// Requires a connection with a handle, which callers establish first. Marking the result failed
// makes commandSucceeded() false, so next() and the column getters stop touching the dead handle.
bool SybaseResultSet::failIfDead() {
  if (!dbdead(myConnection->dbproc)) return false;
  retcode = CommandFailed;
  return true;
}

int SybaseResultSet::hasResultSet() {
  // A stale result must not advance (and so consume) the results of a later command.
  if (!isValid() || !myConnection->dbproc) return 0;
  if (failIfDead()) return 0;
  DBPROCESS* proc = myConnection->dbproc;
  // Unread rows make dbresults fail at every call (results pending), and next() does
  // not read them once the result has failed: discard them so the batch can advance.
  // Before the first dbresults this finds no rows and changes nothing.
  STATUS row;
  while ((row = dbnextrow(proc)) != NO_MORE_ROWS && row != FAIL) {
  }
  RETCODE rc = dbresults(proc);
  if (rc == NO_MORE_RESULTS) return 0;
  // On a live connection a failed statement still returns 1, so the caller can move on to the rest
  // of the batch. The failed mark stays, and next() returns no rows for this set or later ones.
  if (rc == FAIL) {
    retcode = CommandFailed;
    // A dead connection fails at every call: end the caller's loop instead of spinning.
    if (failIfDead()) return 0;
  }
  return 1;
}

int SybaseResultSet::next() {
  if (!commandSucceeded()) return 0;
  STATUS rc = dbnextrow(myConnection->dbproc);
  if (rc == NO_MORE_ROWS) return 0;
  // With the connection alive, a failed read ends the rows but leaves the command's status as it
  // was; only a dead connection marks the result failed.
  if (rc == FAIL) {
    failIfDead();
    return 0;
  }
  return 1;
}

int SybaseResultSet::skipResultSet(int n) {
  int skipped = 0;
  // The count is tested first, so no set beyond the n-th is selected; the return value is below n
  // when the batch runs out.
  while (skipped < n && hasResultSet()) {
    while (next()) {
    }
    ++skipped;
  }
  return skipped;
}

int SybaseResultSet::skipResultSet() { return skipResultSet(1); }

void SybaseResultSet::releaseResults() {
  if (!isValid()) return;
  const bool verbose = SybUtils::isVerbose();
  if (verbose) std::cout << "Releasing pending results." << std::endl;
  long rows = 0;
  long sets = 0;
  // Rows of the set already selected are read before the first advance, so they enter the count
  // instead of being discarded by hasResultSet().
  do {
    while (next()) ++rows;
    ++sets;
  } while (hasResultSet());
  if (verbose) {
    std::cout << "Released " << rows << " row(s) from " << sets << " result set(s)." << std::endl;
  }
}

int SybaseResultSet::getRowCount() const {
  if (!myConnection || !myConnection->dbproc) return -1;
  return dbcount(myConnection->dbproc);
}

int SybaseResultSet::getColumnCount() const {
  if (!commandSucceeded()) return -1;
  return dbnumcols(myConnection->dbproc);
}

char* SybaseResultSet::getColumnName(int col) const {
  if (!commandSucceeded()) return nullptr;
  return dbcolname(myConnection->dbproc, col);
}

int SybaseResultSet::getColumnType(int col) const {
  if (!commandSucceeded()) return -1;
  // Several server types share one mapped type, and the value getters switch on the mapping.
  // Decimal and numeric count as Double although their bytes are not a C++ double, which is why
  // getDoubleValue() converts them. Types without a case, such as money, become NotSupported.
  switch (dbcoltype(myConnection->dbproc, col)) {
    case SYBREAL:
    case SYBFLT8:
    case SYBDECIMAL:
    case SYBNUMERIC:
      return SybaseType::Double;
    case SYBDATETIME4:
    case SYBDATETIME:
      return SybaseType::Date;
    case SYBCHAR:
      return SybaseType::String;
    case SYBBIT:
      return SybaseType::Boolean;
    case SYBTEXT:
      return SybaseType::Text;
    case SYBIMAGE:
    case SYBBINARY:
    case SYBVARBINARY:
      return SybaseType::Image;
    case SYBINT1:
      return SybaseType::Tiny;
    case SYBINT2:
      return SybaseType::Short;
    case SYBINT4:
      return SybaseType::Long;
    default:
      return SybaseType::NotSupported;
  }
}

int SybaseResultSet::getColumnLength(int col) const {
  if (!commandSucceeded()) return -1;
  return dbcollen(myConnection->dbproc, col);
}

int SybaseResultSet::getDataLength(int col) const {
  if (!commandSucceeded()) return -1;
  return dbdatlen(myConnection->dbproc, col);
}

void* SybaseResultSet::getData(int col) const {
  if (!commandSucceeded()) return nullptr;
  return dbdata(myConnection->dbproc, col);
}

// Also 1 when the result is invalid or failed, because getData() returns null then too.
int SybaseResultSet::isNull(int col) const { return getData(col) ? 0 : 1; }

long SybaseResultSet::getLongValue(int col) const {
  const void* data = getData(col);
  if (!data) return 0;
  switch (getColumnType(col)) {
    case SybaseType::Tiny:
      // tinyint is unsigned: the byte 0xC8 reads as 200, where a signed type would give -56.
      return readAs<uint8_t>(data);
    case SybaseType::Short:
      return readAs<int16_t>(data);
    case SybaseType::Long:
      return readAs<int32_t>(data);
    default:
      return 0;
  }
}

double SybaseResultSet::getDoubleValue(int col) const {
  const void* data = getData(col);
  if (!data || getColumnType(col) != SybaseType::Double) return 0.0;
  DBPROCESS* proc = myConnection->dbproc;
  const int type = dbcoltype(proc, col);
  if (type == SYBFLT8) return readAs<double>(data);
  if (type == SYBREAL) return readAs<float>(data);
  // Only decimal and numeric get here; dbconvert needs the actual data length for them and returns
  // a negative value on failure, reported as 0.0.
  DBFLT8 value = 0.0;
  if (dbconvert(proc, type, static_cast<const BYTE*>(data), dbdatlen(proc, col), SYBFLT8,
                reinterpret_cast<BYTE*>(&value), sizeof value) < 0) {
    return 0.0;
  }
  return value;
}

int SybaseResultSet::getBooleanValue(int col) const {
  const void* data = getData(col);
  if (!data || getColumnType(col) != SybaseType::Boolean) return 0;
  return readAs<uint8_t>(data) != 0 ? 1 : 0;
}

std::string SybaseResultSet::getStringValue(int col) const {
  const char* data = static_cast<const char*>(getData(col));
  const int type = getColumnType(col);
  if (!data || (type != SybaseType::String && type != SybaseType::Text)) return std::string();
  size_t length = static_cast<size_t>(getDataLength(col));
  // The text ends at the first NUL byte if there is one, and trailing blanks are then dropped: the
  // six bytes "ab", two blanks, NUL, "x" shrink to length 4 and then to 2.
  const void* zero = std::memchr(data, '\0', length);
  if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - data);
  while (length > 0 && data[length - 1] == ' ') --length;
  try {
    return std::string(data, length);
  } catch (const std::bad_alloc&) {
    // outOfMemory() is declared noreturn, so this path needs no return value.
    SybUtils::outOfMemory();
  }
}

// Brings both server date types to one DBDATETIME; dt must point to room for a whole one. The
// shorter SYBDATETIME4 is widened by dbconvert, whose result is the number of bytes written, so a
// positive value means success. NULL and other column types give false.
bool SybaseResultSet::readDateTime(int col, void* dt) const {
  const void* data = getData(col);
  if (!data) return false;
  DBPROCESS* proc = myConnection->dbproc;
  const int type = dbcoltype(proc, col);
  if (type == SYBDATETIME) {
    std::memcpy(dt, data, sizeof(DBDATETIME));
    return true;
  }
  if (type == SYBDATETIME4) {
    return dbconvert(proc, SYBDATETIME4, static_cast<const BYTE*>(data), sizeof(DBDATETIME4),
                     SYBDATETIME, static_cast<BYTE*>(dt), sizeof(DBDATETIME)) > 0;
  }
  return false;
}

std::string SybaseResultSet::getDateStringValue(int col) const {
  DBDATETIME dt;
  if (!readDateTime(col, &dt)) return std::string();
  char text[DATE_TEXT_BUFFER];
  // The returned length leaves out the blanks DB-Library pads a char target with.
  DBINT length = dbconvert(myConnection->dbproc, SYBDATETIME, reinterpret_cast<BYTE*>(&dt),
                           sizeof dt, SYBCHAR, reinterpret_cast<BYTE*>(text), sizeof text - 1);
  if (length <= 0) return std::string();
  try {
    return std::string(text, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    SybUtils::outOfMemory();
  }
}

time_t SybaseResultSet::getDateAsTimeTValue(int col) const {
  DBDATETIME dt;
  // 0 stands for NULL, a wrong column type or a failed conversion, and is also the value of the
  // epoch itself; getDateAsTimevalValue() reports success separately.
  if (!readDateTime(col, &dt)) return 0;
  DBDATEREC rec;
  if (dbdatecrack(myConnection->dbproc, &rec, &dt) != SUCCEED) return 0;
  tm t;
  SybUtils::convertToUnixTime(rec, t);
  return mktime(&t);
}

// Returns 1 when out was filled; when it returns 0, out is left untouched.
int SybaseResultSet::getDateAsTimevalValue(int col, timeval& out) const {
  DBDATETIME dt;
  if (!readDateTime(col, &dt)) return 0;
  DBDATEREC rec;
  if (dbdatecrack(myConnection->dbproc, &rec, &dt) != SUCCEED) return 0;
  SybUtils::convertToUnixTimeval(rec, out);
  return 1;
}

// Replaces a text column's value in the row currently loaded, so next() must have succeeded
// before. columnSpec names the target for dbwritetext, while col picks the column of this result
// that supplies the text pointer.
int SybaseResultSet::writeTextValue(const char* columnSpec, int col, std::string& value) {
  if (!commandSucceeded() || !columnSpec) return 0;
  // A second login does the writing because this result's own handle may still have unread rows,
  // and DB-Library cannot start another command there until they are consumed.
  SybaseConnection writer;
  if (!writer.connect(myConnection->getDb(), myConnection->getUsername(),
                      myConnection->getPassword())) {
    return 0;
  }
  // The pointer comes from the reading connection's current row, yet it identifies the value on
  // the server, so the writer can use it. It is null when the column has no text pointer, and the
  // write is then skipped with a return of 0.
  DBBINARY* textPointer = dbtxptr(myConnection->dbproc, col);
  RETCODE rc = FAIL;
  if (textPointer) {
    // No timestamp: the server's text timestamp is not compared.
    rc = dbwritetext(writer.dbproc, const_cast<char*>(columnSpec), textPointer, DBTXPLEN, nullptr,
                     TRUE, static_cast<DBINT>(value.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(value.data())));
  }
  // Needed on success and failure alike, as the destructor of SybaseConnection does not close the
  // login.
  writer.disconnect();
  return rc == SUCCEED ? 1 : 0;
}
