/*
 * Starts the tools as child processes and creates, edits and reads back small FITS files for the
 * tests. Commands pass through /usr/bin/env, which sets the working directory and extra variables
 * for the child alone, so the test process keeps its own. The cfitsio helpers thread one status
 * through a chain of calls; once it is non-zero the later calls do nothing, so one check at the
 * end covers the chain. Generated contents come from fixed seeds and are the same in every run.
 */
#include "FitsToolsFixture.h"

#include "ChildProcess.h"
#include "Files.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace fitstest {

Run run(const std::vector<std::string>& argv, const std::string& cwd,
        const std::vector<std::string>& env) {
  // env reads its options first, then NAME=value words, then the command, so the three groups must
  // be added in this order: env -C dir FG_WRITE=tool program args.
  std::vector<std::string> full = {"/usr/bin/env"};
  if (!cwd.empty()) {
    full.push_back("-C");
    full.push_back(cwd);
  }
  full.insert(full.end(), env.begin(), env.end());
  full.insert(full.end(), argv.begin(), argv.end());
  Run r;
  r.code = testsupport::runProgram(full, "", &r.output);
  return r;
}

SplitRun runSplit(const testsupport::TempDir& dir, const std::vector<std::string>& argv,
                  const std::string& cwd) {
  // The words reach sh as its positional parameters, never as script text.
  std::vector<std::string> full = {
      "/bin/sh",   "-c",          "o=$1; e=$2; shift 2; \"$@\" >\"$o\" 2>\"$e\"", "sh", dir / "out",
      dir / "err", "/usr/bin/env"};
  // The directory changes inside env, after sh has opened the two output files, so cwd has no
  // influence on where they are created.
  if (!cwd.empty()) {
    full.push_back("-C");
    full.push_back(cwd);
  }
  full.insert(full.end(), argv.begin(), argv.end());
  SplitRun r;
  // Both streams of the command go to files; only a complaint from sh itself could arrive here.
  std::string ignored;
  r.code = testsupport::runProgram(full, "", &ignored);
  // Each call overwrites "out" and "err" in dir, so a test must not keep inputs under those names.
  r.out = testsupport::readFile(dir / "out");
  r.err = testsupport::readFile(dir / "err");
  return r;
}

Run pellisk(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {PELLISK_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, cwd, {std::string("FG_WRITE=") + FG_WRITE_TOOL});
}

void writeProduct(const std::string& path, long primaryBytes, const std::vector<long>& extensions,
                  const std::vector<std::pair<std::string, std::string>>& primaryKeys) {
  int status = 0;
  fitsfile* f = nullptr;
  // The leading "!" tells cfitsio to replace an existing file instead of failing.
  fits_create_file(&f, ("!" + path).c_str(), &status);
  long naxes[1] = {primaryBytes};
  // With primaryBytes 0 the primary HDU gets no axes and no data, only a header.
  fits_create_img(f, BYTE_IMG, primaryBytes > 0 ? 1 : 0, naxes, &status);
  const std::string bytes = randomBytes(static_cast<size_t>(std::max(primaryBytes, 1L)), 7);
  if (primaryBytes > 0) {
    fits_write_img(f, TBYTE, 1, primaryBytes,
                   const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(bytes.data())),
                   &status);
  }
  for (const auto& kv : primaryKeys) {
    fits_write_key_str(f, kv.first.c_str(), kv.second.c_str(), "test keyword", &status);
  }
  int seed = 1;
  for (long n : extensions) {
    long ext[1] = {n};
    fits_create_img(f, SHORT_IMG, 1, ext, &status);
    std::vector<short> values(static_cast<size_t>(n));
    // Seeds count up from 1, so extensions of equal length still differ from each other.
    std::mt19937 gen(static_cast<unsigned>(seed++));
    for (auto& v : values) v = static_cast<short>(gen());
    fits_write_img(f, TSHORT, 1, n, values.data(), &status);
  }
  fits_close_file(f, &status);
  // ASSERT leaves only this function; the calling test records the failure and continues.
  ASSERT_EQ(0, status) << path;
}

std::vector<std::string> headerCards(const std::string& path, int hdu) {
  int status = 0;
  fitsfile* f = nullptr;
  std::vector<std::string> cards;
  fits_open_file(&f, path.c_str(), READONLY, &status);
  int type = 0;
  fits_movabs_hdu(f, hdu, &type, &status);
  int count = 0;
  // The count leaves out the END card, so END never appears in the result.
  fits_get_hdrspace(f, &count, nullptr, &status);
  for (int i = 1; i <= count && status == 0; ++i) {
    char card[FLEN_CARD];
    fits_read_record(f, i, card, &status);
    cards.emplace_back(card);
  }
  int ignored = 0;
  // A separate status lets the file be closed after an error without disturbing the first error,
  // which is the one reported.
  if (f != nullptr) fits_close_file(f, &ignored);
  EXPECT_EQ(0, status) << path << " HDU " << hdu;
  return cards;
}

std::string keyValue(const std::string& path, int hdu, const std::string& keyword) {
  int status = 0;
  fitsfile* f = nullptr;
  fits_open_file(&f, path.c_str(), READONLY, &status);
  int type = 0;
  fits_movabs_hdu(f, hdu, &type, &status);
  char value[FLEN_VALUE] = "";
  fits_read_key_str(f, keyword.c_str(), value, nullptr, &status);
  int ignored = 0;
  if (f != nullptr) fits_close_file(f, &ignored);
  // No failure is recorded here, since an absent keyword is a valid answer; a file or HDU that
  // can't be opened gives the same text.
  return status == 0 ? value : "<missing>";
}

void editHeader(const std::string& path, int hdu,
                const std::function<void(fitsfile*, int*)>& edit) {
  int status = 0;
  fitsfile* f = nullptr;
  fits_open_file(&f, path.c_str(), READWRITE, &status);
  int type = 0;
  fits_movabs_hdu(f, hdu, &type, &status);
  // Called even if opening failed, with status already set, so an edit should consist of cfitsio
  // calls, which return at once in that state.
  edit(f, &status);
  fits_close_file(f, &status);
  ASSERT_EQ(0, status);
}

int hduCount(const std::string& path) {
  int status = 0;
  fitsfile* f = nullptr;
  int count = 0;
  fits_open_file(&f, path.c_str(), READONLY, &status);
  fits_get_num_hdus(f, &count, &status);
  int ignored = 0;
  if (f != nullptr) fits_close_file(f, &ignored);
  EXPECT_EQ(0, status) << path;
  return count;
}

std::vector<std::string> fitsverifyErrors(const std::string& path) {
  std::string output;
  testsupport::runProgram({"/usr/bin/fitsverify", path}, "", &output);
  std::vector<std::string> errors;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // Warnings and the summary are dropped; the exit code is not consulted.
    if (line.rfind("*** Error:", 0) == 0) errors.push_back(line);
  }
  std::sort(errors.begin(), errors.end());
  return errors;
}

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  // Each byte is the low 8 bits of one draw. The C++ standard fixes the mt19937 sequence, so a
  // seed gives the same bytes on every platform.
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace fitstest
