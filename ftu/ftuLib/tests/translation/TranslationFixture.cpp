/*
 * Builds the FITS input, runs the executor over it and reads the results back for the translation
 * tests. SetUp() writes the input and the target directory, load() creates an executor for one
 * table, and translate() runs it and keeps its log in log_. The reading helpers open the finished
 * file anew through cfitsio, independently of the executor. Log stream, log level and stdErr are
 * global, so TearDown() puts them back after each test.
 */
#include "TranslationFixture.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "ChildProcess.h"
#include "Files.h"
#include "utilLOG.h"

namespace ftutest {

namespace {

// Turns a cfitsio status into an exception with cfitsio's short text, which makes the running test
// fail. Zero means success.
void check(int status, const char* what) {
  if (status != 0) {
    char text[FLEN_STATUS];
    fits_get_errstatus(status, text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

// Keeps a file open read-only for the life of the object, so it is closed even when check() throws
// in between. The destructor drops the close status, since throwing there could end the program.
struct Fits {
  explicit Fits(const std::string& path) {
    int status = 0;
    // The diskfile variant takes the path literally, without cfitsio's extended file name syntax,
    // in which brackets and other characters have a meaning.
    fits_open_diskfile(&file, path.c_str(), READONLY, &status);
    check(status, path.c_str());
  }
  ~Fits() {
    int status = 0;
    fits_close_file(file, &status);
  }
  fitsfile* file = nullptr;
};

}  // namespace

void writeFixture(const std::string& path) {
  fitsfile* f = nullptr;
  // One status runs through all the calls. After a failure, cfitsio's later calls return without
  // working and keep the first error, so the single check at the end is enough.
  int status = 0;
  fits_create_diskfile(&f, path.c_str(), &status);
  // cfitsio lists the fastest varying axis first, so this is 4 columns by 3 rows, matching the 12
  // pixels below.
  long primary[2] = {4, 3};
  fits_create_img(f, SHORT_IMG, 2, primary, &status);
  short pixels[12];
  for (int i = 0; i < 12; ++i) pixels[i] = static_cast<short>(i * 7);
  fits_write_img(f, TSHORT, 1, 12, pixels, &status);
  char object[] = "NGC 1";
  char observer[] = "Jane";
  int exptime = 10;
  double ra = 12.5;
  int flag = 1;
  fits_write_key(f, TSTRING, "OBJECT", object, "target", &status);
  fits_write_key(f, TINT, "EXPTIME", &exptime, "seconds", &status);
  fits_write_key(f, TDOUBLE, "RA", &ra, "degrees", &status);
  fits_write_key(f, TSTRING, "OBSERVER", observer, "who", &status);
  fits_write_key(f, TLOGICAL, "FLAG", &flag, "a flag", &status);
  fits_write_comment(f, "made by the test", &status);

  long sci[2] = {2, 2};
  fits_create_img(f, FLOAT_IMG, 2, sci, &status);
  float values[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  fits_write_img(f, TFLOAT, 1, 4, values, &status);
  char sciName[] = "SCI";
  double gain = 1.25;
  fits_write_key(f, TSTRING, "EXTNAME", sciName, nullptr, &status);
  fits_write_key(f, TDOUBLE, "GAIN", &gain, "e/ADU", &status);

  // cfitsio asks for non-const pointers here, hence the casts on literals.
  char* types[] = {const_cast<char*>("FLUX"), const_cast<char*>("NAME")};
  char* forms[] = {const_cast<char*>("E"), const_cast<char*>("8A")};
  fits_create_tbl(f, BINARY_TBL, 3, 2, types, forms, nullptr, "CAT", &status);
  float flux[3] = {10.f, 20.f, 30.f};
  const char* names[3] = {"a", "bb", "ccc"};
  fits_write_col(f, TFLOAT, 1, 1, 1, 3, flux, &status);
  fits_write_col(f, TSTRING, 2, 1, 1, 3, const_cast<char**>(names), &status);
  fits_close_file(f, &status);
  check(status, "writeFixture");
}

std::vector<std::vector<std::string>> readCards(const std::string& path) {
  Fits fits(path);
  int status = 0;
  int hdus = 0;
  fits_get_num_hdus(fits.file, &hdus, &status);
  std::vector<std::vector<std::string>> all;
  // cfitsio counts HDUs from 1, while the returned vector starts at 0 with the primary header.
  for (int hdu = 1; hdu <= hdus; ++hdu) {
    int cards = 0;
    fits_movabs_hdu(fits.file, hdu, nullptr, &status);
    fits_get_hdrspace(fits.file, &cards, nullptr, &status);
    std::vector<std::string> header;
    for (int n = 1; n <= cards; ++n) {
      char card[FLEN_CARD];
      fits_read_record(fits.file, n, card, &status);
      header.push_back(card);
    }
    all.push_back(header);
  }
  check(status, path.c_str());
  return all;
}

std::string keyValue(const std::string& path, int hdu, const std::string& key) {
  Fits fits(path);
  int status = 0;
  fits_movabs_hdu(fits.file, hdu + 1, nullptr, &status);
  char value[FLEN_VALUE] = "";
  fits_read_keyword(fits.file, key.c_str(), value, nullptr, &status);
  // An absent keyword is an ordinary answer, whereas any other error, such as a missing HDU,
  // throws. A keyword holding an empty string also gives "", so callers cannot tell the two apart.
  if (status == KEY_NO_EXIST) return "";
  check(status, key.c_str());
  // Numbers and logicals come back as written in the card, for example "10" for EXPTIME. A leading
  // quote marks a string, which is read again so that cfitsio removes the quotes and undoubles
  // inner ones.
  if (value[0] != '\'') return value;
  char text[FLEN_VALUE] = "";
  fits_read_key(fits.file, TSTRING, key.c_str(), text, nullptr, &status);
  check(status, key.c_str());
  return text;
}

std::vector<std::string> commentary(const std::string& path, int hdu, const std::string& kind) {
  std::vector<std::string> texts;
  const std::vector<std::vector<std::string>> cards = readCards(path);
  // Padding the kind to the eight columns of a keyword name makes "HISTORY" match as "HISTORY" and
  // a blank, not as the start of a longer name. Leading blanks of the text are kept. at() throws
  // when the HDU does not exist.
  for (const std::string& card : cards.at(static_cast<size_t>(hdu)))
    if (card.compare(0, 8, (kind + "        ").substr(0, 8)) == 0) {
      std::string text = card.substr(8);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      texts.push_back(text);
    }
  return texts;
}

std::vector<std::string> dataUnits(const std::string& path) {
  Fits fits(path);
  int status = 0;
  int hdus = 0;
  fits_get_num_hdus(fits.file, &hdus, &status);
  const std::string bytes = testsupport::readFile(path);
  std::vector<std::string> units;
  for (int hdu = 1; hdu <= hdus; ++hdu) {
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_movabs_hdu(fits.file, hdu, nullptr, &status);
    fits_get_hduaddrll(fits.file, &headStart, &dataStart, &dataEnd, &status);
    // Cuts from the start of the data up to its end offset, so the fill bytes that complete the
    // last FITS block are compared too.
    units.push_back(
        bytes.substr(static_cast<size_t>(dataStart), static_cast<size_t>(dataEnd - dataStart)));
  }
  check(status, path.c_str());
  return units;
}

std::string fitsverifyErrors(const std::string& path) {
  std::string report;
  int code = testsupport::runProgram({"/usr/bin/fitsverify", "-e", path}, "", &report);
  // Both the exit status and the summary must agree. The word "and" before the 0 keeps a summary
  // of "10 error(s)" from matching.
  if (code == 0 && report.find("and 0 error(s)") != std::string::npos) return "";
  return "fitsverify status " + std::to_string(code) + ": " + report;
}

void TranslationTest::SetUp() {
  input_ = dir_.file("in.fits");
  writeFixture(input_);
  mkdir(dir_.file("out").c_str(), 0700);
}

// translate() leaves the log level at 4, so the level needs resetting here as well as the stream.
void TranslationTest::TearDown() {
  utilLOG::Stream(nullptr);
  utilLOG::Level(1);
  errResetStack(&stdErr);
}

utilSTAT TranslationTest::load(const std::string& table) {
  testsupport::writeFile(dir_.file("table.ftt"), table);
  // A new executor for each load drops the errors, counts and translations of the one before.
  ftt_.reset(new ftuFTT);
  ftt_->Date(DATE);
  // targetDir_ is a fixed array, so its size bounds the copy.
  std::snprintf(ftt_->Conditions().targetDir_, sizeof ftt_->Conditions().targetDir_, "%s",
                dir_.file("out").c_str());
  return ftt_->LoadFtt(dir_.file("table.ftt").c_str());
}

utilSTAT TranslationTest::translate(const std::string& file) {
  FILE* log = std::tmpfile();
  utilLOG::Stream(log);
  utilLOG::Level(4);
  utilSTAT result = ftt_->Translate(file.empty() ? input_.c_str() : file.c_str());
  // Detaches the log before the file is read and closed, so that later messages do not go to a
  // closed stream.
  utilLOG::Stream(nullptr);
  std::rewind(log);
  char buffer[4096];
  size_t got;
  // log_ holds the latest run only, so logHas() never finds text from an earlier one.
  log_.clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, log)) > 0) log_.append(buffer, got);
  std::fclose(log);
  return result;
}

// The interpreter line is added here, so bodies contain commands only. Mode 0700 lets the script
// be run by its path.
std::string TranslationTest::plugIn(const std::string& name, const std::string& body) {
  const std::string path = dir_.file(name);
  testsupport::writeFile(path, "#!/bin/sh\n" + body, 0700);
  return path;
}

// Needs an earlier load(), as it reads the stack of the current executor, not the global stdErr.
std::vector<std::string> TranslationTest::errors() const {
  std::vector<std::string> texts;
  for (int i = 0; i < ftt_->ErrStack()->NoOfErrors(); ++i)
    texts.push_back(ftt_->ErrStack()->Record(i)->text);
  return texts;
}

}  // namespace ftutest
