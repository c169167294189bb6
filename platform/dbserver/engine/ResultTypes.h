// What the SQL engine hands to the protocol layer: result sets, counts and server
// messages of one batch, independent of the wire encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dbs {

// The TDS 5.0 type a column goes out as; chosen by the engine from the declared
// T-SQL type. Fixed-size types go out in their fixed form (INT4, FLT8, DATETIME...)
// for NOT NULL columns and in the N form (INTN, FLTN, DATETIMN) otherwise.
enum class WireType {
  Int1,           // tinyint      -> INT1 / INTN 1
  Int2,           // smallint     -> INT2 / INTN 2
  Int4,           // int          -> INT4 / INTN 4 (never 8 bytes)
  Real,           // real         -> REAL / FLTN 4
  Float8,         // float        -> FLT8 / FLTN 8
  DateTime,       // datetime     -> DATETIME / DATETIMN 8
  SmallDateTime,  // smalldatetime-> DATETIME4 / DATETIMN 4
  VarChar,        // varchar(n <= 255)
  LongChar,       // char/varchar(n > 255)
  Text,           // text
  Image,          // image, binary/varbinary(n > 255)
  Bit,            // bit
  Char,           // char(n <= 255), blank-padded to n
  Binary,         // binary(n <= 255), zero-padded to n
  VarBinary,      // varbinary(n <= 255)
  Numeric,        // numeric(p,s) -> NUMERIC, exact
  Decimal,        // decimal(p,s) -> DECIMAL, exact
};

struct Column {
  std::string name;
  WireType type = WireType::VarChar;
  uint32_t size = 255;  // declared length for character/binary types
  bool nullable = true;
  uint8_t precision = 0;  // Numeric/Decimal
  uint8_t scale = 0;
};

// Days since 1900-01-01 and 1/300 s since midnight, as the wire carries them.
struct DateTime {
  int32_t days = 0;
  uint32_t ticks = 0;
};

// An exact numeric value as decimal text: optional '-', digits, and exactly the
// column's scale of digits after a '.' (none for scale 0), e.g. "-12.50".
struct Numeric {
  std::string text;
};

// NULL, integer, floating point, character or binary bytes, datetime, exact numeric.
// By column type: Int1/Int2/Int4/Bit hold int64_t (in range for the type, Bit 0
// or 1); Real/Float8 double; VarChar/LongChar/Text std::string (an empty string
// is empty here; Char padded to its size); Image/Binary/VarBinary std::string of raw
// bytes; Numeric/Decimal Numeric (integers and doubles are converted); DateTime/SmallDateTime
// DateTime (for SmallDateTime the ticks are whole minutes: minutes = ticks / 18000). monostate is
// NULL for every type.
using Value = std::variant<std::monostate, int64_t, double, std::string, DateTime, Numeric>;
using Row = std::vector<Value>;

struct Message {
  int32_t number = 0;
  uint8_t state = 1;
  uint8_t severity = 0;  // 0: informational (print); > 10: error
  std::string text;
  std::string procedure;
  uint16_t line = 1;
};

// The outcome of one statement of a batch, in the order it is sent:
// messages, then the rows (if any), then DONE (or the procedure tokens).
struct StatementResult {
  std::vector<Message> messages;
  bool hasRows = false;
  std::vector<Column> columns;
  std::vector<Row> rows;
  bool countValid = false;  // DONE count bit
  int64_t count = 0;
  bool failed = false;  // DONE error bit
  bool isProcedure = false;
  int32_t returnStatus = 0;                // sent as RETURNSTATUS when isProcedure
  std::optional<std::string> newDatabase;  // ENVCHANGE after a successful `use`
  // After a successful `insert bulk T`: the columns of T, in order, that the client's
  // bulk rows carry next (Session::bulkInsert).
  std::optional<std::vector<Column>> bulkColumns;
};

// How a batch ended, after its statements went to a ResultSink.
struct BatchOutcome {
  bool inTransaction = false;  // DONE "in transaction" bit
  bool interrupted = false;    // the interrupt check stopped it (Session::setInterruptCheck)
};

struct BatchResult {
  std::vector<StatementResult> statements;
  bool inTransaction = false;
  bool interrupted = false;
};

}  // namespace dbs
