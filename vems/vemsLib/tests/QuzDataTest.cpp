// Data directories, names and renaming as tables.
#include <cstring>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "FitsIO.h"
#include "QuzData.h"
#include "TempDir.h"

namespace {

// Relative roots are resolved against the current directory, so the test first moves into its own.
// A given root is made absolute, "." becomes the directory itself without a trailing dot, and
// without an argument QUZ_DATA supplies the root.
TEST(VemsQuzDataTest, RootIsAbsoluteAndTimeZoneUtc) {
  testsupport::TempDir dir;
  ASSERT_EQ(0, ::chdir(dir.path().c_str()));
  ::mkdir("data", 0755);
  QuzData relative("data");
  EXPECT_EQ(dir / "data", relative.quzData());
  QuzData dot(".");
  EXPECT_EQ(dir.path(), dot.quzData());
  ::setenv("QUZ_DATA", "/srv/quz", 1);
  QuzData fromEnv;
  EXPECT_STREQ("/srv/quz", fromEnv.quzData());
  // The C library's local time functions follow TZ, so this setting affects the whole process.
  EXPECT_STREQ("UTC", std::getenv("TZ"));
}

TEST(VemsQuzDataTest, NightDirectoriesAndFrameNames) {
  testsupport::TempDir dir;
  QuzData data(dir.path().c_str());
  char path[1024];
  // A quarter second past 11:59:59 is still before noon, so the file goes into the night directory
  // of the day before, while its name keeps the true time.
  TimeStamp t("2004-01-01T11:59:59.250");
  ASSERT_EQ(0, data.getFitsFilename(path, "ZEB", t, 1));
  EXPECT_EQ(dir / "2003-12-31/ZEB.2004-01-01T11:59:59.250.fits", path);
  struct stat st;
  // The last argument, 1, asked for the night directory to be created along with the name.
  EXPECT_EQ(0, ::stat((dir / "2003-12-31").c_str(), &st));
  EXPECT_EQ(1, data.getDir(path, sizeof path, "", 0));
  // A time that cannot be parsed has no night, so no name can be formed and the call returns 1.
  TimeStamp bad("nonsense");
  EXPECT_EQ(1, data.getFitsFilename(path, "ZEB", bad, 0));

  ::setenv("TIMESTAMP_NOW", "2010-05-03T12:00:00", 1);
  // Ten characters of a date and the closing null.
  char night[11];
  // Here the night comes from the current time. Noon itself already belongs to the new night:
  // 12:00:00 on 3 May gives 2010-05-03.
  ASSERT_EQ(0, data.getQuzFilename(path, night, FITSFRAME, "a.fits", 1));
  EXPECT_STREQ("2010-05-03", night);
  EXPECT_EQ(dir / "2010-05-03/a.fits", path);
  ::unsetenv("TIMESTAMP_NOW");
  // The night is given by the caller here, so the clock plays no part.
  ASSERT_EQ(0, data.getSubscrFilename(path, "2010-05-02", FITSFRAME, "b.fits", 1));
  EXPECT_EQ(dir / "2010-05-02/b.fits", path);
}

// Night and base names come from message names: anything but a plain name fails.
TEST(VemsQuzDataTest, NamesThatWouldLeaveTheirDirectoryFail) {
  testsupport::TempDir dir;
  // The root is a directory that does not exist yet, one level down. Even something made through
  // "../x" would land in dir, where the last check sees it.
  QuzData data((dir / "root").c_str());
  const char* bad[] = {"", ".", "..", "../x", "a/b", "/etc", "a\nb", "\x01"};
  char path[1024], night[11];
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    // Each bad name is tried as the night and then as the base name of both calls, with creation
    // asked for, so the refusal has to come before any directory is made.
    EXPECT_EQ(1, data.getSubscrFilename(path, name, 1, "f.fits", 1));
    EXPECT_EQ(1, data.getSubscrFilename(path, "2010-05-02", 1, name, 1));
    EXPECT_EQ(1, data.getQuzFilename(path, night, 1, name, 1));
  }
  // Two leading dots are fine as long as the whole name is not "..". The 0 asks for no directory,
  // which keeps the final check valid.
  EXPECT_EQ(0, data.getSubscrFilename(path, "2010-05-02", 1, "..f.fits", 0));
  EXPECT_TRUE(testsupport::entryNames(dir.path()).empty());  // nothing created
}

TEST(VemsQuzDataTest, RelativePathnamesAndDayDirectories) {
  QuzData data("/data/quz");
  // The root is looked for anywhere in the path and needs no slash behind it, as the /mnt and
  // quz2004 rows show. A day directory is the first ten characters after it, less a slash, if they
  // form a date: "2004-01-0" is too short and month 13 is refused. Otherwise the status is 1 and
  // the day becomes "rcp".
  struct Case {
    const char* path;
    const char* relative;  // null: the root does not occur
    int dayStatus;
    const char* day;
  } cases[] = {
      {"/data/quz/2004-01-01/ZEB.x.fits", "/2004-01-01/ZEB.x.fits", 0, "2004-01-01"},
      {"/mnt/data/quz/2004-01-01/f", "/2004-01-01/f", 0, "2004-01-01"},
      {"/data/quz2004-01-01x", "2004-01-01x", 0, "2004-01-01"},
      {"/data/quz/incoming/f.fits", "/incoming/f.fits", 1, "rcp"},
      {"/data/quz/2004-01-01", "/2004-01-01", 0, "2004-01-01"},
      {"/data/quz2004-01-0", "2004-01-0", 1, "rcp"},
      {"/other/2004-01-01/f", nullptr, 1, "rcp"},
      {"/data/quz/2004-13-01/f", "/2004-13-01/f", 1, "rcp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* rel = data.relativePathname(c.path);
    if (c.relative == nullptr)
      EXPECT_EQ(nullptr, rel);
    else
      EXPECT_STREQ(c.relative, rel);
    char day[16] = "";
    EXPECT_EQ(c.dayStatus, data.getDayDirectory(c.path, day));
    EXPECT_STREQ(c.day, day);
  }
  char abs[1024];
  // The way back: the root is put in front of the relative path, which brings its own slash.
  data.absolutePathname("/2004-01-01/f", abs);
  EXPECT_STREQ("/data/quz/2004-01-01/f", abs);
}

TEST(VemsQuzDataTest, SuffixesAndTypes) {
  // Case counts, so FITS is not fits, and a bare "fits" passes as a suffix. An ending that is not
  // known is still a success with OTHERSFILE; only an empty one fails.
  struct Case {
    const char* text;
    int status;
    FileType type;
  } cases[] = {
      {"a.fits", 0, FITSFRAME},   {"fits", 0, FITSFRAME},      {"a.FITS", 0, OTHERSFILE},
      {"a.tfits", 0, OTHERSFILE}, {"x.log", 0, OPERATIONSLOG}, {"x.paf", 0, PAFFILE},
      {"a.b.fi", 0, OTHERSFILE},  {"a.", 1, OTHERSFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FileType type = OTHERSFILE;
    EXPECT_EQ(c.status, getTypefromSuffix(c.text, &type) != 0 ? 1 : 0);
    if (c.status == 0) {
      EXPECT_EQ(c.type, type);
    }
  }
  FileType type;
  EXPECT_NE(0, getTypefromSuffix(nullptr, &type));
  EXPECT_STREQ("fits", QuzData::fileSuffix("/d.x/ZEB.2004-01-01T00:00:00.000.fits"));
  // The dot in the directory d.x must not be taken for the start of a suffix.
  EXPECT_STREQ("", QuzData::fileSuffix("/d.x/README"));
  EXPECT_STREQ("!fits,!log,!paf", QuzData::getSuffix(OTHERSFILE));
  EXPECT_EQ(nullptr, QuzData::getSuffix(17));
  char** list = QuzData::getSuffixesList(FITSFRAME);
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("fits", list[0]);
  // The list for frames includes tfits, although a.tfits by itself is typed as OTHERSFILE above.
  EXPECT_STREQ("tfits", list[1]);
  EXPECT_EQ(nullptr, list[2]);
  QuzData::freeSuffixesList(list);
  list = QuzData::getSuffixesList(ALLFILES);
  ASSERT_NE(nullptr, list);
  // An empty list, not a null one: no suffix is asked for, so every file matches.
  EXPECT_EQ(nullptr, list[0]);
  QuzData::freeSuffixesList(list);
  EXPECT_STREQ("2004-01-01/f.fits", QuzData::getBasenamePlusDir("/data/2004-01-01/f.fits"));
  // The times in the names decide, not the prefixes: ABC sorts before ZEB but is a millisecond
  // later, hence -1.
  EXPECT_EQ(-1, QuzData::compareFilenames("/a/ZEB.2004-01-01T00:00:00.000.fits",
                                          "/b/ABC.2004-01-01T00:00:00.001.fits"));
  // A name without a time cannot be ordered and compares as equal, so 0 does not mean the same
  // file.
  EXPECT_EQ(0, QuzData::compareFilenames("/a/ZEB.2004-01-01T00:00:00.000.fits", "/b/x.fits"));
  double mjd = 0;
  EXPECT_EQ(0, QuzData::getTimeStamp("ZEB.2004-01-01T12:00:00.000.fits", mjd));
  // Modified Julian days begin at midnight: 2004-01-01 is 53005 and noon adds a half.
  EXPECT_DOUBLE_EQ(53005.5, mjd);
  // Changed in place, so it has to be an array and not a literal. Blank, slash and dollar are
  // replaced; dash, dot, colon and underscore stay.
  char name[] = "a b/c$d-e.f:g_h";
  replaceMetachars(name, '_');
  EXPECT_STREQ("a_b_c_d-e.f:g_h", name);
}

// A null catg or object leaves that keyword out, which differs from writing it empty: the reduced
// frame below has an OBJECT without text.
void writeFrame(const std::string& path, const char* catg, const char* object) {
  fitsfile* f = nullptr;
  int status = 0;
  fits_create_file(&f, ("!" + path).c_str(), &status);
  fits_create_img(f, BYTE_IMG, 0, nullptr, &status);
  if (catg) fits_write_key_str(f, "HIERARCH ZEB PRO CATG", catg, "", &status);
  if (object) fits_write_key_str(f, "OBJECT", object, "", &status);
  fits_close_file(f, &status);
  ASSERT_EQ(0, status);
}

TEST(VemsQuzDataTest, RenamedFitsNames) {
  testsupport::TempDir dir;
  const std::string raw = dir / "ZEB.2004-01-01T00:00:00.000.fits";
  const std::string reduced = dir / "ZEB.2004-01-01T00:00:01.000.fits";
  // The object name holds a blank, a slash and its own ".fits", so both the replacing of
  // characters and the single suffix are tested: NGC_1_2.fits.
  writeFrame(raw, nullptr, "NGC 1/2.fits");
  // The PRO CATG keyword is what makes this frame reduced, and reduced frames get "R." in front of
  // the new name.
  writeFrame(reduced, "BIAS", "");
  std::unique_ptr<FitsIO> rawIO(FitsIO::read(raw.c_str()));
  std::unique_ptr<FitsIO> reducedIO(FitsIO::read(reduced.c_str()));
  ASSERT_TRUE(rawIO && reducedIO);
  // Taken numbers for the schemes to step over. R.run_0001 and R.run_0002 push the prefix scheme
  // on to 0003, while a keyword name is first tried without a number.
  testsupport::writeFile(dir / "NGC_1_2_0001.fits", "");
  testsupport::writeFile(dir / "R.run_0001.fits", "");
  testsupport::writeFile(dir / "R.run_0002.fits", "");
  struct Case {
    FitsIO* fits;
    RenameScheme scheme;
    const char* rename;
    const char* expected;  // relative to dir; null: unchanged
  } cases[] = {
      {rawIO.get(), NORENAME, "x", nullptr},
      {rawIO.get(), PREFIX, "night", "night_0001.fits"},
      {reducedIO.get(), PREFIX, "run", "R.run_0003.fits"},
      {rawIO.get(), KEYWORD, "OBJECT", "NGC_1_2.fits"},
      {reducedIO.get(), KEYWORD, "OBJECT", "R.ZEB.2004-01-01T00:00:01.000.fits"},
      {rawIO.get(), KEYWORD, "ABSENT", "ZEB.2004-01-01T00:00:00.000.fits"},
  };
  // Falling back is no error: with an empty or absent keyword the old name is kept, plus "R." if
  // reduced, and the status is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rename);
    char file[1024];
    // The buffer carries the old path in and the new one out, so it is filled again for every row.
    std::strcpy(file, c.fits == rawIO.get() ? raw.c_str() : reduced.c_str());
    std::string before = file;
    ASSERT_EQ(0, getRenamedFitsName(c.fits, c.scheme, c.rename, file));
    EXPECT_EQ(c.expected ? dir / c.expected : before, file);
  }
  // An existing keyword target is numbered from 1.
  testsupport::writeFile(dir / "NGC_1_2.fits", "");
  char file[1024];
  std::strcpy(file, raw.c_str());
  ASSERT_EQ(0, getRenamedFitsName(rawIO.get(), KEYWORD, "OBJECT", file));
  // The plain name is now taken and so is 0001 from above, which leaves 0002.
  EXPECT_EQ(dir / "NGC_1_2_0002.fits", file);
  // The numbers end at 9998.
  for (int n = 1; n <= 9998; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "full_%04d.fits", n);
    testsupport::writeFile(dir / name, "");
  }
  std::strcpy(file, raw.c_str());
  // With all 9998 numbers in use the call fails rather than replace a file.
  EXPECT_EQ(1, getRenamedFitsName(rawIO.get(), PREFIX, "full", file));
  EXPECT_TRUE(isReduced(reducedIO.get()));
  EXPECT_FALSE(isReduced(rawIO.get()));
}

}  // namespace
