/*
 * Turns a result set into a ROWFMT token followed by ROW tokens. The constructor settles a format
 * for each column, and encodeFormat() and encodeValue() then both work from that list, so what is
 * announced and what is written must be decided by the same conditions. Given the rows up front,
 * the formats are widened to fit the values; given only columns, the declared formats stand and a
 * value that does not fit throws EncodeError. Row bytes pass through RowWriter, which gathers them
 * before appending to the output.
 */
#include "ResultSetEncoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "EncodeError.h"
#include "TokenWriter.h"
#include "ValueCoercion.h"

namespace dbs::tds {

namespace {
namespace Wire {
// Type bytes announced in ROWFMT. INTN, FLTN and DATETIMN are followed by a size byte and their
// values by a length byte; INT1, INT2, INT4, REAL, FLT8, DATETIME and DATETIME4 have neither.
constexpr uint8_t IMAGE = 0x22;
constexpr uint8_t TEXT = 0x23;
constexpr uint8_t VARBINARY = 0x25;
constexpr uint8_t INTN = 0x26;
constexpr uint8_t VARCHAR = 0x27;
constexpr uint8_t BINARY = 0x2D;
constexpr uint8_t CHAR = 0x2F;
constexpr uint8_t INT1 = 0x30;
constexpr uint8_t BIT = 0x32;
constexpr uint8_t INT2 = 0x34;
constexpr uint8_t INT4 = 0x38;
constexpr uint8_t DATETIME4 = 0x3A;
constexpr uint8_t REAL = 0x3B;
constexpr uint8_t DATETIME = 0x3D;
constexpr uint8_t FLT8 = 0x3E;
constexpr uint8_t DECIMAL = 0x6A;
constexpr uint8_t NUMERIC = 0x6C;
constexpr uint8_t FLTN = 0x6D;
constexpr uint8_t DATETIMN = 0x6F;
constexpr uint8_t LONGCHAR = 0xAF;
}  // namespace Wire

constexpr uint8_t STATUS_NULLABLE = 0x20;
constexpr uint32_t BLOB_SIZE = 0x7fffffff;
constexpr int32_t MSG_UNSUPPORTED = 7000;

// The types whose values go out through wireText(), and whose lengths chooseFormats() therefore
// measures.
bool isCharacter(WireType t) {
  return t == WireType::VarChar || t == WireType::LongChar || t == WireType::Text ||
         t == WireType::Image || t == WireType::Char || t == WireType::Binary ||
         t == WireType::VarBinary;
}

// Character values as they go out: TDS 5.0 cannot carry a zero-length non-NULL
// string, so an empty one becomes a single blank (a zero byte for varbinary), as
// real servers send it. Text is viewed where it is; anything else is converted into
// `scratch`.
std::string_view wireText(const Value& v, WireType t, std::string& scratch) {
  std::string_view s;
  if (const auto* text = std::get_if<std::string>(&v)) {
    s = *text;
  } else {
    // The returned view then points into scratch, so it holds only until the next call with the
    // same scratch.
    scratch = coerceText(v);
    s = scratch;
  }
  // The length is given explicitly, since a view made from the bare literal would stop at the zero
  // byte and be empty.
  if (s.empty() && t == WireType::VarBinary) return std::string_view("\0", 1);
  if (s.empty() && t != WireType::Image) return " ";
  return s;
}

[[noreturn]] void doesNotFit(const std::string& column, const char* why) {
  throw EncodeError(MSG_UNSUPPORTED, "the value of column '" + column +
                                         "' does not fit its result's format: " + why);
}

// A fixed-size type, which has a form without a length byte for NOT NULL columns.
bool hasFixedForm(WireType t) {
  return t == WireType::Int1 || t == WireType::Int2 || t == WireType::Int4 || t == WireType::Real ||
         t == WireType::Float8 || t == WireType::DateTime || t == WireType::SmallDateTime;
}

}  // namespace

// Gathers the bytes of one ROW token on the stack and hands them to the string in
// one append: most rows fit, and a byte-by-byte append costs several times more. A
// longer row goes out in pieces; the bytes are the same.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : out_(out) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void u8(uint8_t v) {
    room(1);
    buf_[n_++] = static_cast<char>(v);
  }
  void u16(uint16_t v) {
    room(2);
    buf_[n_++] = static_cast<char>(v & 0xff);
    buf_[n_++] = static_cast<char>(v >> 8);
  }
  // Low byte first, whatever the host's order: 0x01020304 goes out as 04 03 02 01.
  void u32(uint32_t v) {
    room(4);
    for (int i = 0; i < 4; ++i) buf_[n_++] = static_cast<char>((v >> (8 * i)) & 0xff);
  }
  void bytes(const char* p, size_t n) {
    // What is gathered goes out first, which keeps the bytes in order. With 1000 bytes held and
    // 100 to add, the 1000 are spilled and the 100 start the buffer again; a piece over 1024 bytes
    // bypasses the buffer.
    if (n > CAPACITY - n_) {
      spill();
      if (n > CAPACITY) {
        out_.append(p, n);
        return;
      }
    }
    std::memcpy(buf_ + n_, p, n);
    n_ += n;
  }
  void bytes(std::string_view s) { bytes(s.data(), s.size()); }
  void fill(size_t n, char c) {
    if (n > CAPACITY - n_) {
      spill();
      if (n > CAPACITY) {
        out_.append(n, c);
        return;
      }
    }
    std::memset(buf_ + n_, c, n);
    n_ += n;
  }
  // Hands over what is gathered; a row that failed half way is never finished.
  void finish() { spill(); }

 private:
  static constexpr size_t CAPACITY = 1024;
  // For the small fixed writes only: k must not exceed CAPACITY, as one spill is all it does.
  void room(size_t k) {
    if (CAPACITY - n_ < k) spill();
  }
  // No destructor calls this, so bytes gathered since the last spill are dropped unless finish()
  // runs. A long row that throws may already have left earlier pieces in out_, which the caller
  // has to cut off, as ReplyStream::row() does.
  void spill() {
    out_.append(buf_, n_);
    n_ = 0;
  }

  std::string& out_;
  char buf_[CAPACITY];
  size_t n_ = 0;
};

namespace {

void putFloat(RowWriter& w, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  w.u32(bits);
}

void putDouble(RowWriter& w, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // Low half first, so that the eight bytes together are little-endian like the single u32 values.
  w.u32(static_cast<uint32_t>(bits));
  w.u32(static_cast<uint32_t>(bits >> 32));
}
}  // namespace

// Only a pointer to the rows is kept, so they must outlive the encoder. It is set before
// chooseFormats(), which reads the rows through it. Row sizes are checked here so that a mismatch
// shows before any output.
ResultSetEncoder::ResultSetEncoder(const std::vector<Column>& columns, const std::vector<Row>& rows)
    : rows_(&rows) {
  chooseFormats(columns);
  for (const Row& row : rows) {
    if (row.size() != formats_.size())
      throw EncodeError(MSG_UNSUPPORTED,
                        "result row has a different number of values than columns");
  }
}

// For rows that arrive one at a time through encodeRow(). No value has been seen yet, so a NULL in
// a fixed-size NOT NULL column or an overlong string fails later, in encodeValue().
ResultSetEncoder::ResultSetEncoder(const std::vector<Column>& columns) : rows_(nullptr) {
  chooseFormats(columns);
}

// Scans each column's values once for NULLs and the longest text, then adjusts type, size and
// precision. The type is switched before the size is clamped; the other way round, a 300-byte
// varchar would be held to 255 and then refused.
void ResultSetEncoder::chooseFormats(const std::vector<Column>& columns) {
  static const std::vector<Row> none;
  const std::vector<Row>& rows = rows_ ? *rows_ : none;
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    Format f{col.name, col.type, col.size, col.nullable, col.precision, col.scale};
    bool sawNull = false;
    size_t longest = 0;
    for (const Row& row : rows) {
      // A short row is passed over here; the constructor rejects it afterwards.
      if (c >= row.size()) continue;
      if (isNull(row[c])) {
        sawNull = true;
      } else if (isCharacter(f.type)) {
        // Measured as it goes out, so an empty varchar counts as one byte.
        longest = std::max(longest, wireText(row[c], f.type, scratch_).size());
      }
    }
    // The fixed form has no way to say NULL, so one NULL overrides a NOT NULL declaration.
    if (sawNull) f.nullable = true;
    // These types have a one-byte length, while LongChar has four. A varchar(40) column holding a
    // 300-byte value becomes LongChar with size max(40, 300) = 300.
    if ((f.type == WireType::VarChar || f.type == WireType::Char) && longest > 255)
      f.type = WireType::LongChar;
    if ((f.type == WireType::Binary || f.type == WireType::VarBinary) && longest > 255)
      f.type = WireType::Image;
    // Bit has no length byte to mark a NULL with. As Int1 the column is sent in its nullable form,
    // the flag having been set above.
    if (f.type == WireType::Bit && sawNull) f.type = WireType::Int1;
    if (f.type == WireType::VarChar || f.type == WireType::Char || f.type == WireType::Binary ||
        f.type == WireType::VarBinary) {
      // The lower bound covers a declared size of 0 with no values to measure; the upper one is
      // what the size byte can hold.
      f.size = static_cast<uint32_t>(std::clamp<size_t>(std::max<size_t>(f.size, longest), 1, 255));
    } else if (f.type == WireType::LongChar) {
      f.size = static_cast<uint32_t>(
          std::clamp<size_t>(std::max<size_t>(f.size, longest), 1, BLOB_SIZE));
    }
    if (f.type == WireType::Numeric || f.type == WireType::Decimal) {
      // Precision is settled first because the scale is held to it: precision 0 with scale 40 ends
      // as 38 and 38.
      if (f.precision < 1 || f.precision > 38) f.precision = 38;
      if (f.scale > f.precision) f.scale = f.precision;
    }
    formats_.push_back(f);
  }
}

// tokenEnds receives offsets into out, counted from its very start, including anything it held
// before. ReplyStream uses them to cut the reply between tokens.
void ResultSetEncoder::encode(std::string& out, std::vector<size_t>& tokenEnds) const {
  encodeFormat(out);
  tokenEnds.push_back(out.size());
  if (!rows_) return;
  for (const Row& row : *rows_) {
    encodeRow(out, row);
    tokenEnds.push_back(out.size());
  }
}

void ResultSetEncoder::encodeRow(std::string& out, const Row& row) const {
  if (row.size() != formats_.size())
    throw EncodeError(MSG_UNSUPPORTED, "result row has a different number of values than columns");
  RowWriter w(out);
  w.u8(Token::ROW);
  for (size_t c = 0; c < formats_.size(); ++c) encodeValue(w, formats_[c], row[c]);
  w.finish();
}

void ResultSetEncoder::encodeFormat(std::string& out) const {
  // Built apart because its length goes in front of it, and so that a format that is too large
  // leaves out untouched.
  std::string body;
  TokenWriter w(body);
  // A count over 65535 would wrap here, but each column adds several bytes, so such a body fails
  // the size check at the end.
  w.u16(static_cast<uint16_t>(formats_.size()));
  for (const Format& f : formats_) {
    w.shortString(f.name);
    // A Bit column is never announced as nullable, since its values have no form for NULL.
    w.u8(f.nullable && f.type != WireType::Bit ? STATUS_NULLABLE : 0);
    w.u32(0);  // user type
    // encodeValue() tests the same condition. If the two differed, the client would take a length
    // byte for data or data for a length.
    const bool fixed = !f.nullable && hasFixedForm(f.type);
    auto sized = [&](uint8_t nType, uint8_t fixedType, uint8_t size) {
      if (fixed) {
        w.u8(fixedType);
      } else {
        w.u8(nType);
        w.u8(size);
      }
    };
    switch (f.type) {
      case WireType::Int1:
        sized(Wire::INTN, Wire::INT1, 1);
        break;
      case WireType::Int2:
        sized(Wire::INTN, Wire::INT2, 2);
        break;
      case WireType::Int4:
        sized(Wire::INTN, Wire::INT4, 4);
        break;
      case WireType::Real:
        sized(Wire::FLTN, Wire::REAL, 4);
        break;
      case WireType::Float8:
        sized(Wire::FLTN, Wire::FLT8, 8);
        break;
      case WireType::DateTime:
        sized(Wire::DATETIMN, Wire::DATETIME, 8);
        break;
      case WireType::SmallDateTime:
        sized(Wire::DATETIMN, Wire::DATETIME4, 4);
        break;
      case WireType::VarChar:
      case WireType::Char:
      case WireType::Binary:
      case WireType::VarBinary:
        w.u8(f.type == WireType::VarChar  ? Wire::VARCHAR
             : f.type == WireType::Char   ? Wire::CHAR
             : f.type == WireType::Binary ? Wire::BINARY
                                          : Wire::VARBINARY);
        w.u8(static_cast<uint8_t>(f.size));
        break;
      case WireType::Numeric:
      case WireType::Decimal:
        w.u8(f.type == WireType::Numeric ? Wire::NUMERIC : Wire::DECIMAL);
        // The extra byte is the sign that encodeValue() writes before the magnitude.
        w.u8(static_cast<uint8_t>(1 + numericBytes(f.precision)));
        w.u8(f.precision);
        w.u8(f.scale);
        break;
      case WireType::LongChar:
        w.u8(Wire::LONGCHAR);
        w.u32(f.size);
        break;
      case WireType::Text:
      case WireType::Image:
        w.u8(f.type == WireType::Text ? Wire::TEXT : Wire::IMAGE);
        w.u32(BLOB_SIZE);
        // The column's own name follows with a 16-bit length. Length and text are cut at the same
        // 255 bytes, so they agree for longer names.
        w.u16(static_cast<uint16_t>(std::min<size_t>(f.name.size(), 255)));
        w.bytes(f.name.substr(0, 255));
        break;
      case WireType::Bit:
        w.u8(Wire::BIT);
        break;
    }
    w.u8(0);  // locale
  }
  if (body.size() > std::numeric_limits<uint16_t>::max())
    throw EncodeError(MSG_UNSUPPORTED, "result format too large for the ROWFMT token");
  TokenWriter o(out);
  o.u8(Token::ROWFMT);
  o.u16(static_cast<uint16_t>(body.size()));
  o.bytes(body);
}

// Writes one value in the form that encodeFormat() announced for its column. Conversions run
// before the value's length byte is written, so a failed one leaves no half-written value in the
// buffer.
void ResultSetEncoder::encodeValue(RowWriter& w, const Format& f, const Value& v) const {
  const bool null = isNull(v);
  const bool fixed = !f.nullable && hasFixedForm(f.type);
  // The length byte of an N form; NULL is length 0. A fixed form has neither.
  auto lead = [&](uint8_t size) {
    // The result says whether value bytes should follow; they are left out after a NULL.
    if (!fixed) w.u8(null ? 0 : size);
    return !null;
  };
  // Types without a fixed form do not stop here: they can mark a NULL by a zero length even when
  // the column is declared NOT NULL.
  if (null && fixed) doesNotFit(f.name, "NULL in a NOT NULL format");
  switch (f.type) {
    case WireType::Int1:
    case WireType::Int2:
    case WireType::Int4: {
      uint8_t size = f.type == WireType::Int1 ? 1 : f.type == WireType::Int2 ? 2 : 4;
      // Int1 is unsigned, 0 to 255, while the two larger types are signed.
      int64_t lo = size == 1   ? 0
                   : size == 2 ? std::numeric_limits<int16_t>::min()
                               : std::numeric_limits<int32_t>::min();
      int64_t hi = size == 1   ? 255
                   : size == 2 ? std::numeric_limits<int16_t>::max()
                               : std::numeric_limits<int32_t>::max();
      // Refused before anything is written.
      const auto* direct = std::get_if<int64_t>(&v);
      // An integer already in range is used as it is; other types and values outside the range are
      // left to coerceInteger(). The 0 for a NULL is never written, because lead() returns false
      // for it.
      const int64_t i = null ? 0
                        : direct && *direct >= lo && *direct <= hi
                            ? *direct
                            : coerceInteger(v, f.type, lo, hi);
      if (!lead(size)) break;
      // The casts keep the two's complement bits: -2 as Int2 goes out as FE FF.
      if (size == 1)
        w.u8(static_cast<uint8_t>(i));
      else if (size == 2)
        w.u16(static_cast<uint16_t>(i));
      else
        w.u32(static_cast<uint32_t>(i));
      break;
    }
    case WireType::Real: {
      float value = null ? 0.0f : static_cast<float>(coerceDouble(v, f.type));
      if (lead(4)) putFloat(w, value);
      break;
    }
    case WireType::Float8: {
      double value = null ? 0.0 : coerceDouble(v, f.type);
      if (lead(8)) putDouble(w, value);
      break;
    }
    case WireType::DateTime: {
      DateTime dt = null ? DateTime{} : coerceDateTime(v, f.type);
      if (!lead(8)) break;
      w.u32(static_cast<uint32_t>(dt.days));
      w.u32(dt.ticks);
      break;
    }
    case WireType::SmallDateTime: {
      if (null) {
        lead(4);
        break;
      }
      DateTime dt = coerceDateTime(v, f.type);
      constexpr uint32_t TICKS_PER_MINUTE = 300 * 60;
      int64_t days = dt.days;
      // Rounds to the nearest minute of 18000 ticks: 8999 ticks give minute 0, 9000 give minute 1.
      uint32_t minutes = (dt.ticks + TICKS_PER_MINUTE / 2) / TICKS_PER_MINUTE;
      // Rounding can reach midnight. 23:59:30 is 25911000 ticks, and with 9000 added gives exactly
      // 1440, so it becomes minute 0 of the next day.
      if (minutes >= 1440) {
        minutes -= 1440;
        ++days;
      }
      // Tested after the carry, since that can push day 65535 to 65536, which 16 bits cannot hold.
      if (days < 0 || days > std::numeric_limits<uint16_t>::max()) {
        throw EncodeError(247,
                          "Arithmetic overflow during implicit conversion of DATETIME value to a "
                          "SMALLDATETIME field.");
      }
      lead(4);
      w.u16(static_cast<uint16_t>(days));
      w.u16(static_cast<uint16_t>(minutes));
      break;
    }
    case WireType::VarChar:
    case WireType::Char:
    case WireType::Binary:
    case WireType::VarBinary: {
      if (null) {
        // A zero length means NULL here, which is why wireText() never returns an empty string for
        // these types.
        w.u8(0);
        break;
      }
      std::string_view s = wireText(v, f.type, scratch_);
      // Streamed rows were not measured by chooseFormats(), so a value may exceed the declared
      // size.
      if (s.size() > f.size) doesNotFit(f.name, "longer than the column's size");
      // char(n) and binary(n) are padded to n, as a real server sends them.
      size_t pad = 0;
      // 'ab' in a char(5) column goes out with length 5 and three blanks; varchar and varbinary
      // keep their own length.
      if (f.type == WireType::Char || f.type == WireType::Binary) pad = f.size - s.size();
      w.u8(static_cast<uint8_t>(s.size() + pad));
      w.bytes(s);
      if (pad) w.fill(pad, f.type == WireType::Char ? ' ' : '\0');
      break;
    }
    case WireType::Numeric:
    case WireType::Decimal: {
      if (null) {
        w.u8(0);
        break;
      }
      NumericBytes n = coerceNumeric(v, f.type, f.precision, f.scale);
      // The length counts the sign byte as well as the magnitude.
      w.u8(static_cast<uint8_t>(1 + n.magnitude.size()));
      w.u8(n.negative ? 1 : 0);
      w.bytes(n.magnitude);
      break;
    }
    case WireType::LongChar: {
      if (null) {
        // The length has four bytes for this type, so its NULL is four zero bytes instead of one.
        w.u32(0);
        break;
      }
      std::string_view s = wireText(v, f.type, scratch_);
      if (s.size() > f.size) doesNotFit(f.name, "longer than the column's size");
      w.u32(static_cast<uint32_t>(s.size()));
      w.bytes(s);
      break;
    }
    case WireType::Text:
    case WireType::Image: {
      if (null) {
        // A text pointer of length 0 marks NULL, and nothing follows it.
        w.u8(0);
        break;
      }
      std::string_view s = wireText(v, f.type, scratch_);
      w.u8(16);
      w.fill(16, '\0');  // text pointer
      w.fill(8, '\0');   // timestamp
      // An empty image is sent with length 0 here and still differs from NULL, because its pointer
      // length is 16.
      w.u32(static_cast<uint32_t>(s.size()));
      w.bytes(s);
      break;
    }
    case WireType::Bit:
      // Any non-zero number is true, as convert(bit, x) has it.
      w.u8(coerceDouble(v, f.type) != 0 ? 1 : 0);
      break;
  }
}

}  // namespace dbs::tds
