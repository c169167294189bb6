// productPrepare: readies one HDU of a FITS product for archive ingestion: category
// and association keywords upper-cased, ARCFILE (and ORIGFILE) set, checksums.
#include "FitsFileHandle.h"
#include "FitsSizeCheck.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The archive's limit for file-name values, not the FITS one of 68.
constexpr size_t MAX_NAME_LENGTH = 50;

void printHelp(const char* program) {
  std::printf("Usage: %s filename header arcfile [origfile]\n", program);
  std::printf("\n");
  std::printf("Prepare file for phase3 ingestion, adding\n");
  std::printf("the keywords arcfile and origfile to the specified header:\n");
  std::printf("0=main header, 1=first extension...\n");
  std::printf("\n");
}

bool lengthAllowed(const char* keyword, const char* value) {
  if (std::strlen(value) <= MAX_NAME_LENGTH) return true;
  std::fprintf(stderr, "Keyword value too long: the maximum allowed length is %d characters\n",
               static_cast<int>(MAX_NAME_LENGTH));
  std::fprintf(stderr, "Illegal keyword value: %s = %s", keyword, value);
  return false;
}

// With write false only reads: the rehearsal of a run (see prepare).
int toUpperCase(fitsfile* f, const char* keyword, bool write) {
  int status = 0;
  char value[FLEN_VALUE];
  if (ffgkys(f, keyword, value, nullptr, &status) != 0 || !write) return status;
  for (char* p = value; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  ffmkys(f, keyword, value, "&", &status);  // "&" keeps the comment
  return status;
}

// A missing keyword is no error; any other failure is kept.
int clearKeyNotFound(int status) {
  if (status == KEY_NO_EXIST) {
    ffcmsg();
    return 0;
  }
  return status;
}

void setNameCard(fitsfile* f, const char* keyword, const char* value, const char* comment,
                 bool write, int* status) {
  const std::string templ = std::string(keyword) + " = " + value + " / " + comment;
  char cardText[FLEN_CARD];
  int keyType = 0;
  ffgthd(const_cast<char*>(templ.c_str()), cardText, &keyType, status);
  if (write) ffucrd(f, keyword, cardText, status);
}

// The run over the file: its steps in order, with one running status; with write
// false the file is opened read-only and nothing is changed. Returns the status,
// reported on stderr when it is not 0.
int prepare(const char* path, int hdu, const char* arcfile, const char* origfile, bool write) {
  FitsFileHandle file;
  if (const int failed = file.open(path, write ? READWRITE : READONLY)) return failed;
  int status = 0;
  int hduType = 0;
  for (int i = 0; i < hdu && status == 0; ++i) ffmrhd(file.get(), 1, &hduType, &status);

  if (status == 0) status = clearKeyNotFound(toUpperCase(file.get(), "PRODCATG", write));
  for (int n = 1; status == 0; ++n) {
    const std::string keyword = "ASSOC" + std::to_string(n);
    const int rc = toUpperCase(file.get(), keyword.c_str(), write);
    if (rc == KEY_NO_EXIST) {
      ffcmsg();
      break;
    }
    status = rc;
  }

  setNameCard(file.get(), "ARCFILE", arcfile, "Archive File Name", write, &status);
  if (origfile != nullptr)
    setNameCard(file.get(), "ORIGFILE", origfile, "Original File Name", write, &status);

  if (status == 0) {
    char value[FLEN_VALUE];
    ffgkey(file.get(), "DATASUM", value, nullptr, &status);
    if (status == KEY_NO_EXIST) {
      status = clearKeyNotFound(status);
      if (write) ffpcks(file.get(), &status);
    } else if (write) {
      ffupck(file.get(), &status);
    }
  }
  file.close(&status);
  if (status != 0) ffrprt(stderr, status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    printHelp(argv[0]);
    return 0;
  }
  const char* path = argv[1];
  const int hdu = std::atoi(argv[2]);
  const char* arcfile = argv[3];
  const char* origfile = argc == 5 ? argv[4] : nullptr;

  // Checked before the file is opened, so a refused value leaves it untouched.
  if (!lengthAllowed("ARCFILE", arcfile)) return 1;
  if (origfile != nullptr && !lengthAllowed("ORIGFILE", origfile)) return 1;

  // cfitsio would pad a short file when it closes it: refused before it is opened.
  if (const int refused = fitsCheckDeclaredSize(path)) return refused;
  // Every step is first rehearsed read-only, so that a file refused on a header value
  // is left as it was; only a file that passed is opened for writing.
  if (const int failed = prepare(path, hdu, arcfile, origfile, false)) return failed;
  return prepare(path, hdu, arcfile, origfile, true);
}
