// The file generator of the translation library: writes a translated FITS file from the
// input's data units and the translated headers.
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ftuFTT.h"

namespace {

struct FitsCloser {
  void operator()(fitsfile* file) const {
    int status = 0;
    fits_close_file(file, &status);
  }
};
using FitsFile = std::unique_ptr<fitsfile, FitsCloser>;

// The keywords that describe a unit's data: the input's own stay, whatever the table did.
bool structural(const char* name) {
  static const char* const FIXED[] = {"SIMPLE", "BITPIX",  "NAXIS", "EXTEND", "XTENSION", "PCOUNT",
                                      "GCOUNT", "TFIELDS", "THEAP", "GROUPS", "END"};
  for (const char* fixed : FIXED)
    if (std::strcmp(name, fixed) == 0) return true;
  static const char* const INDEXED[] = {"NAXIS", "TFORM", "TBCOL"};
  for (const char* prefix : INDEXED) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) == 0 && name[length] != '\0' &&
        std::strspn(name + length, "0123456789") == std::strlen(name + length))
      return true;
  }
  return false;
}

// Checksums of the input no longer fit the translated header; fresh ones are written
// when asked for.
bool checksumCard(const char* name) {
  return std::strcmp(name, "CHECKSUM") == 0 || std::strcmp(name, "DATASUM") == 0;
}

std::string cardName(const char* card) {
  char name[FLEN_KEYWORD] = {0};
  int length = 0;
  int status = 0;
  fits_get_keyname(const_cast<char*>(card), name, &length, &status);
  return name;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool sameFile(const std::string& a, const char* b) {
  struct stat one, two;
  return stat(a.c_str(), &one) == 0 && stat(b, &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

// Replaces the non-structural cards of the current unit of out by those of header.
int writeHeader(fitsfile* out, const ovrmFITS& header, int* status) {
  int cards = 0;
  fits_get_hdrspace(out, &cards, nullptr, status);
  for (int n = cards; *status == 0 && n >= 1; --n) {
    char card[FLEN_CARD] = {0};
    fits_read_record(out, n, card, status);
    if (*status == 0 && !structural(cardName(card).c_str())) fits_delete_record(out, n, status);
  }
  for (int i = 0; *status == 0 && i < header.NumberOfKeywords(); ++i) {
    const ovrmKEYWORD* keyword = header.Keyword(i);
    if (structural(keyword->Name()) || checksumCard(keyword->Name())) continue;
    fits_write_record(out, keyword->String(), status);
  }
  return *status;
}

}  // namespace

utilSTAT ftuFTT::GenerateNewFile(ovrmFITS& fits, const char* fileName) {
  ftuCONDITIONS& conditions = Conditions();
  std::string output = conditions.targetFile_;
  if (output.empty())
    output = std::string(conditions.targetDir_[0] ? conditions.targetDir_ : ".") + "/" +
             baseOf(fileName);
  // Translating a file in place is what running in its directory means; any other
  // existing file is replaced only when asked to.
  if (access(output.c_str(), F_OK) == 0 && !conditions.overwrite_ && !sameFile(output, fileName)) {
    Compose("Output file %s exists already; use overwrite to replace it.", output.c_str());
    Push();
    return FAILURE;
  }

  // Written in a private directory beside the output and renamed into place: no half
  // file under the final name, and no one else can put a link where cfitsio creates it.
  std::string privateDir = directoryOf(output) + "/.ftuXXXXXX";
  if (mkdtemp(&privateDir[0]) == nullptr) {
    Compose("Could not create a file beside %s.", output.c_str());
    Push();
    return FAILURE;
  }
  const std::string temporary = privateDir + "/" + baseOf(output.c_str());

  int status = 0;
  fitsfile* raw = nullptr;
  fits_open_diskfile(&raw, fileName, READONLY, &status);
  FitsFile in(raw);
  raw = nullptr;
  if (status == 0) fits_create_diskfile(&raw, temporary.c_str(), &status);
  FitsFile out(raw);
  int hdus = 0;
  if (status == 0) fits_get_num_hdus(in.get(), &hdus, &status);
  if (status == 0 && hdus != fits.NoOfHdrs()) status = BAD_HDU_NUM;
  for (int hdu = 1; status == 0 && hdu <= hdus; ++hdu) {
    fits_movabs_hdu(in.get(), hdu, nullptr, &status);
    fits_copy_hdu(in.get(), out.get(), 0, &status);
    if (status == 0) writeHeader(out.get(), *fits.GetHdr(hdu), &status);
  }
  if (status == 0) {
    char mark[vrmTEXT_SIZE];
    Format(mark, sizeof mark, "FTU-%s/%s/%s", conditions.version_, Date(), FttFileName());
    fits_movabs_hdu(out.get(), 1, nullptr, &status);
    fits_write_comment(out.get(), mark, &status);
  }
  for (int hdu = 1; conditions.checksum_ && status == 0 && hdu <= hdus; ++hdu) {
    fits_movabs_hdu(out.get(), hdu, nullptr, &status);
    fits_write_chksum(out.get(), &status);
  }
  if (out) {
    fitsfile* closing = out.release();
    fits_close_file(closing, &status);
  }
  if (status == 0 && std::rename(temporary.c_str(), output.c_str()) != 0) status = FILE_NOT_CREATED;
  unlink(temporary.c_str());
  rmdir(privateDir.c_str());
  if (status != 0) {
    char text[FLEN_STATUS] = {0};
    fits_get_errstatus(status, text);
    fits_clear_errmsg();
    Compose("Could not write translated file %s: %s.", output.c_str(), text);
    Push();
    return FAILURE;
  }
  Log(2, utilLOG_LOC, "Wrote translated file: %s.", output.c_str());
  return SUCCESS;
}
