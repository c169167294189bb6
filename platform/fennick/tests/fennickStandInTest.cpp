// Mem and FitsIO against real files; fitsverify is the oracle for headers and
// checksums.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "ChildProcess.h"
#include "Files.h"
#include "FitsIO.h"
#include "Mem.h"
#include "TempDir.h"

namespace {

void writeFrame(const std::string& path) {
  fitsfile* f = nullptr;
  int status = 0;
  long axes[2] = {4, 3};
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
  EXPECT_STREQ("hello", linked.myptr());
  linked.owner(1);
  linked = Mem();
  EXPECT_EQ(nullptr, linked.filename(0));
  EXPECT_EQ("hello", testsupport::readFile(dir / "msg"));  // the file stays

  EXPECT_NE(0, Mem((dir / "absent").c_str(), Mem::FILE_DEFAULTS, 0).status());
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
    std::unique_ptr<FitsIO> ro(FitsIO::read(path.c_str()));
    ASSERT_TRUE(ro);
    EXPECT_STREQ("MASTER_BIAS", ro->get("HIERARCH ZEB PRO CATG"));
    EXPECT_EQ(nullptr, ro->get("ARCFILE"));
    double mjd = 0;
    EXPECT_EQ(0, ro->get("MJD-OBS", mjd));
    EXPECT_DOUBLE_EQ(55000.25, mjd);
    EXPECT_NE(0, ro->get("HIERARCH ZEB PRO CATG", mjd));
    EXPECT_NE(0, ro->put("ARCFILE", "x", ""));
  }
  {
    Mem mem(path.c_str(), Mem::FILE_RDWR, 0);
    std::unique_ptr<FitsIO> rw(FitsIO::initialize(mem));
    ASSERT_TRUE(rw);
    EXPECT_EQ(0, rw->put("ARCFILE", "ZEB.2009-06-18T06:00:00.000.fits", "Archive File Name"));
    EXPECT_EQ(0, rw->put("ORIGFILE", "it's.fits", "Original File Name"));
    EXPECT_EQ(0, rw->put("HIERARCH ZEB DET ID", "CCD 1", "detector"));
    EXPECT_EQ(0, rw->writeChecksum());
  }
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/fitsverify", "-l", path}, "", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("ARCFILE = 'ZEB.2009-06-18T06:00:00.000.fits'")) << out;
  EXPECT_NE(std::string::npos, out.find("ORIGFILE= 'it''s.fits'")) << out;
  EXPECT_NE(std::string::npos, out.find("HIERARCH ZEB DET ID = 'CCD 1   ' / detector")) << out;
  EXPECT_NE(std::string::npos, out.find("CHECKSUM")) << out;
  EXPECT_NE(std::string::npos, out.find("0 error(s)")) << out;
  EXPECT_EQ(std::string::npos, out.find("checksum is not")) << out;

  std::unique_ptr<FitsIO> again(FitsIO::read(path.c_str()));
  ASSERT_TRUE(again);
  EXPECT_STREQ("it's.fits", again->get("ORIGFILE"));
}

TEST(FennickFitsIOTest, MemoryBufferAndNonFits) {
  testsupport::TempDir dir;
  const std::string path = dir / "frame.fits";
  writeFrame(path);
  std::string bytes = testsupport::readFile(path);
  Mem buffer(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.myptr());
  std::unique_ptr<FitsIO> mem(FitsIO::initialize(buffer));
  ASSERT_TRUE(mem);
  EXPECT_STREQ("MASTER_BIAS", mem->get("HIERARCH ZEB PRO CATG"));
  testsupport::writeFile(dir / "text.fits", "not a fits file at all");
  EXPECT_EQ(nullptr, FitsIO::read((dir / "text.fits").c_str()));
  EXPECT_EQ(nullptr, FitsIO::read((dir / "absent.fits").c_str()));
}

}  // namespace
