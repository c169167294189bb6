/*
 * Walks a FITS file header by header and adds up the bytes the headers declare, without reading
 * the data units. The descriptor version drives the loop: walkHdu collects the cards of one header
 * in a HeaderValues until END, has it size the data, and the padded end is where the next header
 * is looked for. Helpers report trouble by throwing HduError, which that loop catches and turns
 * into the layout's error text, so callers test the result and need no handler for it.
 */
#include "utilFITS_SIZE.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

constexpr long long BLOCK = 2880;
constexpr int CARD = 80;
constexpr long long MAX_SIZE = std::numeric_limits<long long>::max();

class HduError {
 public:
  explicit HduError(std::string what) : what_(std::move(what)) {}
  const std::string &what() const { return what_; }

 private:
  std::string what_;
};

// pread until the block is whole or the file ends; returns the bytes read.
long long readBlock(int fd, long long offset, char *block) {
  long long done = 0;
  while (done < BLOCK) {
    ssize_t got = ::pread(fd, block + done, static_cast<size_t>(BLOCK - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw HduError(std::string("cannot read: ") + std::strerror(errno));
    // The end of the file is no error here: the short count lets walkHdu word the message.
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Compares the whole 8-character keyword field, so END does not match ENDING. The keyword may have
// at most 8 characters; no more than 8 bytes of card are read, which lets startsExtension pass a
// bare 8-byte buffer.
bool startsWith(const char *card, const char *keyword) {
  size_t n = std::strlen(keyword);
  if (std::memcmp(card, keyword, n) != 0) return false;
  for (int i = static_cast<int>(n); i < 8; ++i)
    if (card[i] != ' ') return false;
  return true;
}

// A blank card gives an empty key: find_last_not_of returns npos, and npos + 1 wraps to 0.
std::string keywordOf(const char *card) {
  std::string key(card, 8);
  key.erase(key.find_last_not_of(' ') + 1);
  return key;
}

// The value field of a "KEYWORD = value / comment" card, without blanks.
std::string valueOf(const char *card) {
  // A card without "= " after the keyword yields an empty text, which integerOf refuses, so a
  // mandatory keyword is then reported as bad, not as missing.
  if (card[8] != '=' || card[9] != ' ') return std::string();
  std::string value(card + 10, CARD - 10);
  size_t slash = value.find('/');
  if (slash != std::string::npos) value.erase(slash);
  size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  value.erase(0, first);
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

std::optional<long long> integerOf(const std::string &text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int digit = text[i] - '0';
    // Tested before the multiplication, because signed overflow is undefined and could not be
    // detected afterwards.
    if (value > (MAX_SIZE - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// Neither factor may be negative; integer() and the BITPIX check see to that.
long long checkedMultiply(long long a, long long b) {
  if (a != 0 && b > MAX_SIZE / a) throw HduError("declared data size overflows");
  return a * b;
}

long long checkedAdd(long long a, long long b) {
  if (b > MAX_SIZE - a) throw HduError("declared size overflows");
  return a + b;
}

// The mandatory values of one header as its cards give them (first card wins).
struct HeaderValues {
  std::map<std::string, std::string> values;
  bool groups = false;

  void take(const char *card) {
    std::string key = keywordOf(card);
    if (key == "BITPIX" || key == "NAXIS" || key == "PCOUNT" || key == "GCOUNT" ||
        (key.compare(0, 5, "NAXIS") == 0 && key.size() > 5)) {
      values.emplace(key, valueOf(card));
    } else if (key == "GROUPS") {
      groups = valueOf(card) == "T";
    }
  }

  // Without a fallback a missing keyword is an error; one that is present but malformed is an
  // error even with a fallback.
  long long integer(const std::string &key, std::optional<long long> fallback) const {
    auto found = values.find(key);
    if (found == values.end()) {
      if (fallback) return *fallback;
      throw HduError("missing " + key);
    }
    std::optional<long long> value = integerOf(found->second);
    if (!value) throw HduError("bad value of " + key + ": '" + found->second + "'");
    if (*value < 0) throw HduError("negative " + key + " " + found->second);
    return *value;
  }

  // Called once END is reached, since the cards may come in any order. BITPIX -32 with axes 100
  // and 50, PCOUNT and GCOUNT left out, gives 1 * (0 + 5000) * 4 = 20000 bytes, which walkHdu pads
  // to 7 blocks, 20160.
  long long dataBytes() const {
    auto bitpix = values.find("BITPIX");
    if (bitpix == values.end()) throw HduError("missing BITPIX");
    std::optional<long long> bits = integerOf(bitpix->second);
    if (!bits ||
        (*bits != 8 && *bits != 16 && *bits != 32 && *bits != 64 && *bits != -32 && *bits != -64))
      throw HduError("bad value of BITPIX: '" + bitpix->second + "'");
    long long naxis = integer("NAXIS", std::nullopt);
    // Bounds the loop below; NAXIS999 also just fills the 8 characters of a keyword.
    if (naxis > 999) throw HduError("bad value of NAXIS: " + std::to_string(naxis));
    // With no axes there are no pixels, so the product must not start at 1.
    long long pixels = naxis == 0 ? 0 : 1;
    for (long long n = 1; n <= naxis; ++n) {
      long long length = integer("NAXIS" + std::to_string(n), std::nullopt);
      // Multiplying by this zero would wipe out the size of the other axes.
      if (n == 1 && length == 0 && groups) continue;
      pixels = checkedMultiply(pixels, length);
    }
    long long pcount = integer("PCOUNT", 0);
    long long gcount = integer("GCOUNT", 1);
    long long elements = checkedMultiply(gcount, checkedAdd(pcount, pixels));
    return checkedMultiply(elements, (*bits < 0 ? -*bits : *bits) / 8);
  }
};

// Reads one header from offset; returns the HDU with its data sized.
utilFitsHdu walkHdu(int fd, long long offset, long long fileSize, bool primary) {
  utilFitsHdu hdu;
  hdu.headerOffset = offset;
  HeaderValues header;
  char block[BLOCK];
  for (long long at = offset;; at += BLOCK) {
    long long got = readBlock(fd, at, block);
    if (got < BLOCK) {
      if (at == offset && got == 0 && primary) throw HduError("empty file");
      throw HduError("file ends at byte " + std::to_string(fileSize) + " inside the header");
    }
    // Only the first block of a header is tested; later ones continue its cards.
    if (at == offset && !startsWith(block, primary ? "SIMPLE" : "XTENSION"))
      throw HduError(primary ? "not a FITS file: no SIMPLE card" : "no XTENSION card");
    for (int card = 0; card < BLOCK / CARD; ++card) {
      const char *text = block + card * CARD;
      if (startsWith(text, "END")) {
        // at is the block that holds END, so an END in the second block gives 5760.
        hdu.headerBytes = at + BLOCK - offset;
        hdu.dataBytes = header.dataBytes();
        hdu.paddedBytes = checkedMultiply((checkedAdd(hdu.dataBytes, BLOCK - 1)) / BLOCK, BLOCK);
        // The sum is not kept: the call throws on overflow, so that utilFitsHdu::end() can add the
        // same terms unchecked.
        checkedAdd(checkedAdd(offset, hdu.headerBytes), hdu.paddedBytes);
        return hdu;
      }
      header.take(text);
    }
  }
}

bool startsExtension(int fd, long long offset, long long fileSize) {
  char start[8];
  // Too few bytes for a keyword end the walk and count as trailing.
  if (fileSize - offset < 8) return false;
  ssize_t got;
  do {
    got = ::pread(fd, start, sizeof start, offset);
  } while (got < 0 && errno == EINTR);
  return got == 8 && startsWith(start, "XTENSION");
}

}  // namespace

utilFitsLayout utilFitsDeclaredSize(int fd, const std::string &name) {
  utilFitsLayout layout;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    layout.error = name + ": " + std::strerror(errno);
    return layout;
  }
  // st_size is compared with the declared sizes below, and it is the length of the contents only
  // for a regular file.
  if (!S_ISREG(st.st_mode)) {
    layout.error = name + ": not a regular file";
    return layout;
  }
  layout.fileSize = st.st_size;
  long long offset = 0;
  try {
    do {
      // Added before the header is read, so that if walkHdu throws, the failing HDU is already
      // last in the list with its offset, and the list's size is its number in the message.
      layout.hdus.push_back(utilFitsHdu());
      layout.hdus.back().headerOffset = offset;
      layout.hdus.back() = walkHdu(fd, offset, layout.fileSize, layout.hdus.size() == 1);
      const utilFitsHdu &hdu = layout.hdus.back();
      if (hdu.end() > layout.fileSize)
        throw HduError("file ends at byte " + std::to_string(layout.fileSize) +
                       ", before the declared end " + std::to_string(hdu.end()));
      offset = hdu.end();
      // Reached only when the HDU fits in the file, so after an error this still marks the end of
      // the last whole one.
      layout.declaredSize = offset;
    } while (startsExtension(fd, offset, layout.fileSize));
  } catch (const HduError &e) {
    layout.error = name + ": HDU " + std::to_string(layout.hdus.size()) + ": " + e.what();
    return layout;
  }
  layout.trailingBytes = layout.fileSize - layout.declaredSize;
  return layout;
}

utilFitsLayout utilFitsDeclaredSize(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    utilFitsLayout layout;
    layout.error = path + ": " + std::strerror(errno);
    return layout;
  }
  utilFitsLayout layout = utilFitsDeclaredSize(fd, path);
  ::close(fd);
  return layout;
}
