/*
 * Wraps cfitsio calls and converts a header text into a FITS file without data. The conversion
 * cuts the text into 80-character cards, picks one header, lets cfitsio build the file image in
 * memory, writes that image to a newly created file and reopens it through the ordinary open
 * function. Building in memory keeps the creation of the file on disk under this code's control.
 * Errors travel as cfitsio status numbers throughout, including those from plain file operations.
 */
#include "TolmarFits.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

const size_t CARD_LENGTH = 80;

// The header text as cards: lines when it has line ends, else 80-byte slices.
std::vector<std::string> readCards(const std::string& text) {
  std::vector<std::string> cards;
  // A single line feed anywhere switches the whole text to line mode.
  if (text.find('\n') != std::string::npos) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A line may itself hold several cards (a header written without line ends
      // followed by one line end).
      for (size_t at = 0; at < line.size() || at == 0; at += CARD_LENGTH) {
        cards.push_back(line.substr(at, CARD_LENGTH));
        // A line of 200 characters gives slices at 0, 80 and 160, the last one 40 long. An empty
        // line still gives one card, because the loop condition admits offset 0.
        if (line.size() <= CARD_LENGTH) break;
      }
    }
  } else {
    for (size_t at = 0; at < text.size(); at += CARD_LENGTH)
      cards.push_back(text.substr(at, CARD_LENGTH));
  }
  // After the padding each card is exactly 80 characters, so short lines and the last slice need
  // no special handling later.
  for (std::string& card : cards) card.resize(CARD_LENGTH, ' ');
  return cards;
}

std::string keywordOf(const std::string& card) {
  std::string key = card.substr(0, 8);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

bool isStructural(const std::string& key) {
  // fits_create_img writes its own cards of this kind for the empty image; copies from the source
  // header would duplicate or contradict them.
  if (key == "SIMPLE" || key == "BITPIX" || key == "EXTEND" || key == "END" || key == "XTENSION" ||
      key == "PCOUNT" || key == "GCOUNT")
    return true;
  return key.compare(0, 5, "NAXIS") == 0;
}

// The cards of the header to keep: the one that begins with SIMPLE, else the first.
std::vector<std::string> chosenHeader(const std::vector<std::string>& cards) {
  std::vector<std::vector<std::string>> headers(1);
  for (const std::string& card : cards) {
    const std::string key = keywordOf(card);
    // A new header normally starts after END, but this also separates headers when END is absent.
    // The emptiness test avoids opening a second empty one.
    if ((key == "SIMPLE" || key == "XTENSION") && !headers.back().empty()) headers.emplace_back();
    headers.back().push_back(card);
    // This leaves an empty header behind a final END, which is why both searches below skip empty
    // ones.
    if (key == "END") headers.emplace_back();
  }
  for (const auto& header : headers)
    if (!header.empty() && keywordOf(header.front()) == "SIMPLE") return header;
  for (const auto& header : headers)
    if (!header.empty()) return header;
  return {};
}

// Writes the dataless primary HDU with the kept cards into memory; status as cfitsio.
int buildInMemory(const std::vector<std::string>& header, void** buffer, size_t* size) {
  int status = 0;
  fitsfile* fptr = nullptr;
  *size = 2880;
  *buffer = std::malloc(*size);
  if (*buffer == nullptr) return MEMORY_ALLOCATION;
  // cfitsio may move and enlarge the block through realloc, in steps of one 2880-byte FITS record,
  // and updates buffer and size. The caller must therefore use the values left after closing, and
  // frees the block even on failure.
  fits_create_memfile(&fptr, buffer, size, 2880, std::realloc, &status);
  long naxes[1] = {0};
  // cfitsio routines do nothing when status already holds an error, so the calls can be chained
  // and the first error survives.
  fits_create_img(fptr, BYTE_IMG, 0, naxes, &status);
  for (const std::string& card : header) {
    const std::string key = keywordOf(card);
    // Wholly blank cards are padding and are dropped; a card with a blank keyword but some text is
    // kept as commentary.
    if (key.empty() && card.find_first_not_of(' ') == std::string::npos) continue;
    if (isStructural(key)) continue;
    fits_write_record(fptr, card.c_str(), &status);
  }
  // A separate status lets the close run after an earlier error without hiding it. Closing also
  // flushes, so the image is complete only afterwards.
  int closeStatus = 0;
  fits_close_file(fptr, &closeStatus);
  return status != 0 ? status : closeStatus;
}

int writeExclusive(const std::string& path, const void* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FILE_NOT_CREATED;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    // An interrupted write is retried, and a short write continues from done; other failures
    // remove the partial file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return WRITE_ERROR;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a write error only at close, so a failure here also discards the
  // file.
  if (::close(fd) != 0) {
    ::unlink(path.c_str());
    return WRITE_ERROR;
  }
  return 0;
}

}  // namespace

int TolmarFits::openFitsFile(fitsfile** fptr, const std::string& fileName, int mode) {
  int status = 0;
  *fptr = nullptr;
  fits_open_file(fptr, fileName.c_str(), mode, &status);
  if (status != 0) *fptr = nullptr;
  return status;
}

int TolmarFits::closeFitsFile(fitsfile* fptr) {
  int status = 0;
  fits_close_file(fptr, &status);
  return status;
}

template <typename T>
int TolmarFits::readFitsKey(fitsfile* fptr, int hdu, int dataType, const std::string& keyword,
                            T& value) {
  int status = 0;
  fits_movabs_hdu(fptr, hdu, nullptr, &status);
  T read{};
  fits_read_key(fptr, dataType, keyword.c_str(), &read, nullptr, &status);
  if (status == 0) value = read;
  return status;
}

// Strings need their own version because cfitsio fills a character array, here of FLEN_VALUE
// bytes, and cannot write into a std::string.
template <>
int TolmarFits::readFitsKey<std::string>(fitsfile* fptr, int hdu, int dataType,
                                         const std::string& keyword, std::string& value) {
  int status = 0;
  fits_movabs_hdu(fptr, hdu, nullptr, &status);
  char text[FLEN_VALUE] = "";
  fits_read_key(fptr, dataType, keyword.c_str(), text, nullptr, &status);
  if (status == 0) value = text;
  return status;
}

// The template body is visible only in this source file, so each further value type needs an
// instantiation here or callers will not link.
template int TolmarFits::readFitsKey<int>(fitsfile*, int, int, const std::string&, int&);
template int TolmarFits::readFitsKey<double>(fitsfile*, int, int, const std::string&, double&);

int TolmarFits::hdr2fits(fitsfile** fptr, const std::string& hdrName, const std::string& fitsName) {
  *fptr = nullptr;
  std::ifstream in(hdrName, std::ios::binary);
  if (!in) return FILE_NOT_OPENED;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return READ_ERROR;
  const std::vector<std::string> header = chosenHeader(readCards(text.str()));
  // An empty input file has no cards and ends here, before anything is created on disk.
  if (header.empty()) return NO_SIMPLE;

  void* buffer = nullptr;
  size_t size = 0;
  int status = buildInMemory(header, &buffer, &size);
  if (status == 0) status = writeExclusive(fitsName, buffer, size);
  std::free(buffer);
  if (status != 0) return status;
  return openFitsFile(fptr, fitsName, READONLY);
}
