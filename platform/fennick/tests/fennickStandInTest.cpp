// Mem and FitsIO against real files; fitsverify is the oracle for headers and
// checksums.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "FitsIO.h"
#include "Mem.h"
#include "TempDir.h"

namespace {

// Writes FITS frames with cfitsio, drives Mem and FitsIO over them, and reads the results back
// through fitsverify, cfitsio or the raw bytes. Each test works in its own temporary directory.
// For checksums, two frames built alike go one through FitsIO and one through cfitsio, and are
// then compared card by card. That comparison is by position, so ownChecksum and cfitsioChecksum
// must put the same keywords in the same order. Files are closed before something else reads them,
// which is why FitsIO objects live in inner scopes or helpers.
void writeFrame(const std::string& path) {
  fitsfile* f = nullptr;
  int status = 0;
  long axes[2] = {4, 3};
  // The leading "!" lets cfitsio replace an existing file. Once status is non-zero the creating
  // and writing calls after it do nothing, so the single check at the end covers them all.
  fits_create_file(&f, ("!" + path).c_str(), &status);
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  short pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  fits_write_img(f, TSHORT, 1, 12, pixels, &status);
  double mjd = 55000.25;
  fits_write_key(f, TDOUBLE, "MJD-OBS", &mjd, "start", &status);
  fits_write_key_str(f, "HIERARCH ZEB PRO CATG", "MASTER_BIAS", "category", &status);
  fits_close_file(f, &status);
  ASSERT_EQ(0, status);
}

TEST(FennickMemTest, FileBufferAndLink) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "msg", "hello");
  ASSERT_EQ(0, ::symlink((dir / "msg").c_str(), (dir / "link").c_str()));
  Mem linked((dir / "link").c_str(), Mem::FILE_DEFAULTS, 0);
  ASSERT_EQ(0, linked.status());
  EXPECT_EQ(dir / "msg", linked.filename(0));
  EXPECT_EQ(dir / "link", linked.filename(1));
  EXPECT_EQ(5u, linked.size());
  ASSERT_EQ(0, linked.loadFileInMemory());
  // The size of 5 leaves out the terminating zero byte, but that byte must be there for this
  // comparison to stop.
  EXPECT_STREQ("hello", linked.myptr());
  // Ownership is set before the object is emptied, to show that even an owning Mem leaves the file
  // on disk.
  linked.owner(1);
  linked = Mem();
  EXPECT_EQ(nullptr, linked.filename(0));
  EXPECT_EQ("hello", testsupport::readFile(dir / "msg"));  // the file stays

  EXPECT_NE(0, Mem((dir / "absent").c_str(), Mem::FILE_DEFAULTS, 0).status());
  // A directory exists, yet it must be refused just as the absent path is.
  EXPECT_NE(0, Mem(dir.path().c_str(), Mem::FILE_DEFAULTS, 0).status());
  Mem buffer(3);
  ASSERT_EQ(0, buffer.status());
  EXPECT_EQ(nullptr, buffer.filename(0));
  EXPECT_EQ(3u, buffer.size());
}

TEST(FennickFitsIOTest, KeywordsAndChecksumReadBackByFitsverify) {
  testsupport::TempDir dir;
  const std::string path = dir / "frame.fits";
  writeFrame(path);
  {
    // Read without options, so the put at the end of this scope must fail and leave the frame as
    // it was.
    std::unique_ptr<FitsIO> ro(FitsIO::read(path.c_str()));
    ASSERT_TRUE(ro);
    EXPECT_STREQ("MASTER_BIAS", ro->get("HIERARCH ZEB PRO CATG"));
    // A missing keyword gives null, not an empty string.
    EXPECT_EQ(nullptr, ro->get("ARCFILE"));
    double mjd = 0;
    EXPECT_EQ(0, ro->get("MJD-OBS", mjd));
    EXPECT_DOUBLE_EQ(55000.25, mjd);
    // The keyword exists but holds text, so asking for it as a number must report failure.
    EXPECT_NE(0, ro->get("HIERARCH ZEB PRO CATG", mjd));
    EXPECT_NE(0, ro->put("ARCFILE", "x", ""));
  }
  {
    // Writing needs FILE_RDWR here. The scope ends before fitsverify runs, and rw, declared after
    // mem, is destroyed before it.
    Mem mem(path.c_str(), Mem::FILE_RDWR, 0);
    std::unique_ptr<FitsIO> rw(FitsIO::initialize(mem));
    ASSERT_TRUE(rw);
    EXPECT_EQ(0, rw->put("ARCFILE", "ZEB.2009-06-18T06:00:00.000.fits", "Archive File Name"));
    EXPECT_EQ(0, rw->put("ORIGFILE", "it's.fits", "Original File Name"));
    EXPECT_EQ(0, rw->put("HIERARCH ZEB DET ID", "CCD 1", "detector"));
    EXPECT_EQ(0, rw->writeChecksum());
  }
  std::string out;
  // With -l fitsverify lists the header cards as well as its verdict, so the checks below can
  // search the output for exact card text.
  EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/fitsverify", "-l", path}, "", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("ARCFILE = 'ZEB.2009-06-18T06:00:00.000.fits'")) << out;
  // FITS doubles a quote inside a string value, so it's.fits is stored with two quotes; reading it
  // back at the end must give one again.
  EXPECT_NE(std::string::npos, out.find("ORIGFILE= 'it''s.fits'")) << out;
  // A FITS string value is padded to at least eight characters: "CCD 1" has five, so three blanks
  // come before the closing quote.
  EXPECT_NE(std::string::npos, out.find("HIERARCH ZEB DET ID = 'CCD 1   ' / detector")) << out;
  EXPECT_NE(std::string::npos, out.find("CHECKSUM")) << out;
  EXPECT_NE(std::string::npos, out.find("0 error(s)")) << out;
  // fitsverify gives a checksum mismatch as a warning, so the count of zero errors would not
  // reveal it.
  EXPECT_EQ(std::string::npos, out.find("checksum is not")) << out;

  std::unique_ptr<FitsIO> again(FitsIO::read(path.c_str()));
  ASSERT_TRUE(again);
  EXPECT_STREQ("it's.fits", again->get("ORIGFILE"));
}

// A frame of four HDUs: a primary image whose header is one card short of a full
// block (so that the keywords added push it into a second), an image extension, a
// binary table and a tile-compressed image.
void writeFourHduFrame(const std::string& path) {
  fitsfile* f = nullptr;
  int status = 0;
  long axes[2] = {300, 200};
  fits_create_file(&f, ("!" + path).c_str(), &status);
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  std::vector<short> pixels(300 * 200);
  // Values above 32767 turn negative in the cast, so the data has both signs: i = 1 gives 7919,
  // while i = 5 gives 39595, stored as -25941.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<short>(i * 7919 % 65521);
  fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
  int cards = 0, more = 0;
  fits_get_hdrspace(f, &cards, &more, &status);
  // The count from fits_get_hdrspace leaves out END. 35 cards and END make 36 cards of 80 bytes,
  // exactly one block of 2880, so one more keyword needs a second block and moves the data behind
  // it.
  for (; cards < 35; ++cards) fits_write_history(f, "filler", &status);
  long extAxes[1] = {5000};
  fits_create_img(f, FLOAT_IMG, 1, extAxes, &status);
  std::vector<float> values(5000, 2.5f);
  fits_write_img(f, TFLOAT, 1, 5000, values.data(), &status);
  char* names[] = {const_cast<char*>("NAME"), const_cast<char*>("VALUE")};
  char* forms[] = {const_cast<char*>("8A"), const_cast<char*>("1D")};
  // The table starts with no rows; writing to row 1 below extends it.
  fits_create_tbl(f, BINARY_TBL, 0, 2, names, forms, nullptr, "ROWS", &status);
  const char* name = "row one";
  double value = 1.25;
  fits_write_col(f, TSTRING, 1, 1, 1, 1, &name, &status);
  fits_write_col(f, TDOUBLE, 2, 1, 1, 1, &value, &status);
  // The setting applies to images created after it, so it comes last and leaves the earlier units
  // uncompressed.
  fits_set_compression_type(f, RICE_1, &status);
  long tileAxes[2] = {100, 100};
  fits_create_img(f, SHORT_IMG, 2, tileAxes, &status);
  fits_write_img(f, TSHORT, 1, 10000, pixels.data(), &status);
  fits_close_file(f, &status);
  ASSERT_EQ(0, status);
}

// Every HDU's checksum keywords verify, and the file is fits_write_chksum's card for
// card, but for the checksum keywords' comments (their time) and CHECKSUM's value.
void expectAsCfitsioWritesIt(const std::string& ours, const std::string& theirs) {
  for (const std::string& path : {ours, theirs}) {
    fitsfile* f = nullptr;
    int status = 0, count = 0, type = 0;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_get_num_hdus(f, &count, &status);
    for (int hdu = 1; hdu <= count; ++hdu) {
      int dataOk = 0, hduOk = 0;
      fits_movabs_hdu(f, hdu, &type, &status);
      // cfitsio sets 1 for a match, 0 for a missing keyword and -1 for a mismatch, so asking for 1
      // also catches a unit without checksums.
      fits_verify_chksum(f, &dataOk, &hduOk, &status);
      EXPECT_EQ(1, dataOk) << path << " HDU " << hdu;
      EXPECT_EQ(1, hduOk) << path << " HDU " << hdu;
    }
    fits_close_file(f, &status);
    EXPECT_EQ(0, status) << path;
  }
  const std::string a = testsupport::readFile(ours), b = testsupport::readFile(theirs);
  // Equal sizes keep every substr on the second file in range, and show that both headers grew by
  // the same number of blocks.
  ASSERT_EQ(b.size(), a.size());
  // A block of 2880 bytes is 36 times 80, so steps of 80 stay aligned with the cards through the
  // whole file, and the data units are compared too.
  for (size_t at = 0; at < a.size(); at += 80) {
    const std::string card = a.substr(at, 80), other = b.substr(at, 80);
    // CHECKSUM covers the header, including the comments that hold the time, so two correct values
    // can differ. For DATASUM the first 30 characters hold the keyword and its value, which must
    // agree.
    if (card.compare(0, 8, "CHECKSUM") == 0)
      EXPECT_EQ(0, other.compare(0, 8, "CHECKSUM")) << at;
    else if (card.compare(0, 8, "DATASUM ") == 0)
      EXPECT_EQ(card.substr(0, 30), other.substr(0, 30)) << at;
    else if (card != other)
      ADD_FAILURE() << "at " << at << ":\n" << card << "\n" << other;
  }
}

void cfitsioChecksum(const std::string& path, bool addKeywords) {
  fitsfile* f = nullptr;
  int status = 0, count = 0, type = 0;
  fits_open_diskfile(&f, path.c_str(), READWRITE, &status);
  // The file opens at the primary unit, so the keywords go there. They come before the checksums,
  // which would otherwise be stale at once.
  if (addKeywords) {
    fits_update_key_str(f, "ORIGFILE", "sent.fits", "Original File Name", &status);
    fits_update_key_str(f, "ARCFILE", "KVT.archive.fits", "Archive File Name", &status);
  }
  fits_get_num_hdus(f, &count, &status);
  for (int hdu = 1; hdu <= count; ++hdu) {
    // fits_write_chksum works on the current unit only, hence the move to each one.
    fits_movabs_hdu(f, hdu, &type, &status);
    fits_write_chksum(f, &status);
  }
  fits_close_file(f, &status);
  ASSERT_EQ(0, status);
}

void ownChecksum(const std::string& path, bool addKeywords) {
  std::unique_ptr<FitsIO> rw(FitsIO::read(path.c_str(), Mem::FILE_RDWR));
  ASSERT_TRUE(rw);
  if (addKeywords) {
    EXPECT_EQ(0, rw->put("ORIGFILE", "sent.fits", "Original File Name"));
    EXPECT_EQ(0, rw->put("ARCFILE", "KVT.archive.fits", "Archive File Name"));
  }
  // One call has to cover all units, where cfitsioChecksum loops over them. The file is closed
  // when rw goes out of scope on return.
  EXPECT_EQ(0, rw->writeChecksum());
}

TEST(FennickFitsIOTest, ChecksumKeywordsAreTheOnesCfitsioWrites) {
  testsupport::TempDir dir;
  const std::string ours = dir / "ours.fits", theirs = dir / "theirs.fits";
  writeFourHduFrame(ours);
  writeFourHduFrame(theirs);
  {
    SCOPED_TRACE("new keywords, a header that grows by a block");
    ownChecksum(ours, true);
    cfitsioChecksum(theirs, true);
    expectAsCfitsioWritesIt(ours, theirs);
  }
  {
    SCOPED_TRACE("checksums still right are left as they are");
    // Comparing all bytes also shows that the checksum comments, with their time, were not
    // rewritten. This relies on the checksums left by the block before.
    const std::string before = testsupport::readFile(ours);
    ownChecksum(ours, false);
    EXPECT_EQ(before, testsupport::readFile(ours));
  }
  {
    SCOPED_TRACE("data changed after the last checksum");
    for (const std::string& path : {ours, theirs}) {
      fitsfile* f = nullptr;
      int status = 0;
      short pixel = 12345;
      fits_open_diskfile(&f, path.c_str(), READWRITE, &status);
      // Element 777 counts from 1 and is pixels[776], stored as -13845, so 12345 really changes
      // the data. The size stays the same and closing does not refresh the checksums, so both
      // files now carry stale ones.
      fits_write_img(f, TSHORT, 777, 1, &pixel, &status);
      fits_close_file(f, &status);
      ASSERT_EQ(0, status);
    }
    ownChecksum(ours, false);
    cfitsioChecksum(theirs, false);
    expectAsCfitsioWritesIt(ours, theirs);
  }
}

TEST(FennickFitsIOTest, MemoryBufferAndNonFits) {
  testsupport::TempDir dir;
  const std::string path = dir / "frame.fits";
  writeFrame(path);
  std::string bytes = testsupport::readFile(path);
  // The buffer has exactly the file's length, so the copy through myptr() fills it to the end.
  Mem buffer(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.myptr());
  std::unique_ptr<FitsIO> mem(FitsIO::initialize(buffer));
  ASSERT_TRUE(mem);
  EXPECT_STREQ("MASTER_BIAS", mem->get("HIERARCH ZEB PRO CATG"));
  testsupport::writeFile(dir / "text.fits", "not a fits file at all");
  // Text that is not FITS and a missing file both give a null pointer, not an object in a failed
  // state.
  EXPECT_EQ(nullptr, FitsIO::read((dir / "text.fits").c_str()));
  EXPECT_EQ(nullptr, FitsIO::read((dir / "absent.fits").c_str()));
}

}  // namespace
