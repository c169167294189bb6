#include "BulkRowDecoder.h"

#include <cstring>

#include "EncodeError.h"
#include "ValueCoercion.h"

namespace dbs::tds {
namespace {

constexpr int32_t MSG_BAD_BULK = 4801;

[[noreturn]] void malformed(const std::string& what) {
  throw EncodeError(MSG_BAD_BULK, "Bulk copy: malformed row data (" + what + ").");
}

// NOT NULL columns of these types travel in the fixed part of a row; every other
// column (nullable, or varchar/varbinary) in the variable part.
bool isVariable(const Column& c) {
  return c.nullable || c.type == WireType::VarChar || c.type == WireType::VarBinary;
}

uint32_t le(const std::string& s, size_t off, size_t n) {
  uint32_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[off + i]);
  return v;
}

// The size of a column's value in the fixed part of a row.
size_t fixedSize(const Column& c) {
  switch (c.type) {
    case WireType::Int1:
    case WireType::Bit:
      return 1;
    case WireType::Int2:
      return 2;
    case WireType::Int4:
    case WireType::Real:
    case WireType::SmallDateTime:
      return 4;
    case WireType::Float8:
    case WireType::DateTime:
      return 8;
    case WireType::Numeric:
    case WireType::Decimal:
      return 1 + numericBytes(c.precision);
    default:
      return c.size;
  }
}

std::string numericText(const std::string& b, const Column& c) {
  if (b.empty()) malformed("numeric without a sign byte");
  // Big-endian magnitude to decimal digits: repeated division by 10.
  std::string mag = b.substr(1), digits;
  while (mag.find_first_not_of('\0') != std::string::npos) {
    unsigned rem = 0;
    for (char& ch : mag) {
      unsigned x = (rem << 8) | static_cast<unsigned char>(ch);
      ch = static_cast<char>(x / 10);
      rem = x % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + rem));
  }
  if (digits.size() <= c.scale) digits.insert(0, c.scale + 1 - digits.size(), '0');
  std::string text = digits.substr(0, digits.size() - c.scale);
  if (c.scale) text += "." + digits.substr(digits.size() - c.scale);
  return (b[0] && digits.find_first_not_of('0') != std::string::npos ? "-" : "") + text;
}

// One value from its bytes (never empty: an empty variable column is NULL).
Value valueOf(const std::string& b, const Column& c) {
  auto need = [&](size_t n) {
    if (b.size() != n)
      malformed("column " + c.name + " has " + std::to_string(b.size()) + " bytes");
  };
  switch (c.type) {
    case WireType::Int1:
    case WireType::Bit:
      need(1);
      return Value(int64_t{static_cast<unsigned char>(b[0])});
    case WireType::Int2:
      need(2);
      return Value(int64_t{static_cast<int16_t>(le(b, 0, 2))});
    case WireType::Int4:
      // A nullable int column may carry a narrower integer.
      if (b.size() == 1) return Value(int64_t{static_cast<unsigned char>(b[0])});
      if (b.size() == 2) return Value(int64_t{static_cast<int16_t>(le(b, 0, 2))});
      need(4);
      return Value(int64_t{static_cast<int32_t>(le(b, 0, 4))});
    case WireType::Real:
    case WireType::Float8: {
      if (b.size() == 4) {
        float f;
        uint32_t bits = le(b, 0, 4);
        std::memcpy(&f, &bits, sizeof f);
        return Value(static_cast<double>(f));
      }
      need(8);
      uint64_t bits = le(b, 0, 4) | (static_cast<uint64_t>(le(b, 4, 4)) << 32);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return Value(d);
    }
    case WireType::DateTime:
    case WireType::SmallDateTime:
      if (b.size() == 4)
        return Value(DateTime{static_cast<int32_t>(le(b, 0, 2)), le(b, 2, 2) * 300u * 60u});
      need(8);
      return Value(DateTime{static_cast<int32_t>(le(b, 0, 4)), le(b, 4, 4)});
    case WireType::Numeric:
    case WireType::Decimal:
      need(1 + numericBytes(c.precision));
      return Value(Numeric{numericText(b, c)});
    default:
      return Value(b);
  }
}

}  // namespace

std::vector<Row> BulkRowDecoder::decode(const std::string& payload) const {
  std::vector<size_t> fixed, variable;
  for (size_t i = 0; i < columns_.size(); ++i)
    (isVariable(columns_[i]) ? variable : fixed).push_back(i);
  std::vector<Row> rows;
  size_t pos = 0;
  while (pos < payload.size()) {
    if (pos + 2 > payload.size()) malformed("row length");
    const size_t length = le(payload, pos, 2);
    pos += 2;
    if (length < 2 || pos + length > payload.size()) malformed("row length");
    const std::string rec = payload.substr(pos, length);
    pos += length;
    Row row(columns_.size());
    // <variable columns present> <row number> <fixed part> [<length16> <variable part>
    // <entries> <adjust table> <offsets, last first>]
    size_t at = 2;
    for (size_t i : fixed) {
      size_t n = fixedSize(columns_[i]);
      if (at + n > rec.size()) malformed("fixed part");
      row[i] = valueOf(rec.substr(at, n), columns_[i]);
      at += n;
    }
    const size_t present = static_cast<unsigned char>(rec[0]);
    if (present > variable.size()) malformed("variable column count");
    if (present > 0) {
      if (at + 2 > rec.size() || le(rec, at, 2) != rec.size()) malformed("variable part length");
      // The offsets' low bytes, last first, end the row; the entry count and the
      // high-byte run lengths (one per 256 bytes of row) come before them.
      const size_t entries = present + 1;
      if (rec.size() < at + 2 + entries) malformed("offset table");
      const size_t lowStart = rec.size() - entries;
      std::vector<size_t> offsets(entries);
      for (size_t k = 0; k < entries; ++k)
        offsets[k] = static_cast<unsigned char>(rec[rec.size() - 1 - k]);
      // The count byte sits where the variable data ends (the last offset), followed
      // by one adjust entry per 256 bytes below it: countPos + countPos / 256 + 1 +
      // entries is the row length.
      size_t high = 0, countPos = 0;
      for (;; ++high) {
        if (lowStart < 1 + high + at + 2) malformed("adjust table");
        countPos = lowStart - 1 - high;
        if (countPos / 256 == high) break;
      }
      if (static_cast<unsigned char>(rec[countPos]) != entries) malformed("offset table count");
      // Adjust entry for high byte h (from the top down): one more than the number of
      // offsets below h * 256; the offsets after those reach h or more.
      for (size_t h = high; h >= 1; --h) {
        const size_t below = static_cast<unsigned char>(rec[countPos + 1 + (high - h)]);
        if (below < 1 || below > entries) malformed("adjust entry");
        for (size_t k = below - 1; k < entries; ++k) offsets[k] += 256;
      }
      if (offsets.back() != countPos) malformed("offset table end");
      for (size_t k = 0; k < present; ++k) {
        if (offsets[k] > offsets[k + 1] || offsets[k] < at + 2) malformed("offset table order");
        const size_t n = offsets[k + 1] - offsets[k];
        const size_t c = variable[k];
        if (n > 0) row[c] = valueOf(rec.substr(offsets[k], n), columns_[c]);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace dbs::tds
