/*
 * Runs UncompressListener on real .Z files made by the system's compress and checks its return
 * code, the final name it hands back through the reference argument, the bytes on disk and the
 * log. A fixture writes a plain file and compresses it, the listener restores it, and the result
 * is compared with the original content. Names that need no decompression and inputs that cannot
 * be decompressed are tried as well, so the final name is pinned down on failure as much as on
 * success.
 */
#include "UncompressListener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Files.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ProgramRunner.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Makes name.Z from content with the system's compress, as the archive holds it.
std::string compressedFixture(const std::string& dir, const std::string& name,
                              const std::string& content) {
  const std::string plain = dir + "/" + name;
  writeFile(plain, content);
  const std::string argument = name[0] == '-' ? dir + "/./" + name : plain;
  // compress replaces the plain file by the .Z one, so a plain file found later can only come from
  // the listener.
  if (ProgramRunner::run({"compress", "-f", argument}) != 0)
    throw std::runtime_error("compress failed");
  return plain + ".Z";
}

std::string sampleContent() {
  std::string content;
  for (int i = 0; i < 500; ++i)
    content += "SIMPLE  =                    T / row " + std::to_string(i) + "\n";
  // The NUL needs the counted constructor, since a literal would end at it. With the 0xff byte and
  // no final newline, the tail shows that content survives byte for byte.
  content += std::string(1, '\0') + "\xff\x01 binary tail";
  return content;
}

TEST(UncompressListener, NamesItCannotOrNeedNotDecompress) {
  UncompressListener listener;
  testsupport::LogCapture log;
  std::string final = "untouched";
  EXPECT_EQ(-1, listener.afterRetrieve("ab", final));
  EXPECT_EQ("untouched", final);
  EXPECT_NE(std::string::npos, log.text().find("ERROR [ "));
  EXPECT_NE(std::string::npos, log.text().find("Filename too short ab"));

  // Three characters are enough to pass the length check, and only a capital Z at the very end
  // counts: .z and .Zip give 0 and the name unchanged.
  for (const char* name : {"abc", "x.fits", "/d/file.z", "/d/file.Zip"}) {
    final.clear();
    EXPECT_EQ(0, listener.afterRetrieve(name, final)) << name;
    EXPECT_EQ(name, final);
  }
}

TEST(UncompressListener, DecompressesInPlaceNamesWithBlanksQuotesAndSemicolons) {
  TempDir dir;
  const std::string content = sampleContent();
  // Unquoted in a shell, this name would split at the blanks, end the command at the semicolon and
  // run the $(id) part.
  const std::string name = "it's a \"frame\"; rm -rf x $(id).fits";
  const std::string compressed = compressedFixture(dir.path(), name, content);
  ASSERT_TRUE(std::filesystem::exists(compressed));

  UncompressListener listener;
  testsupport::LogCapture log;
  std::string final;
  EXPECT_EQ(0, listener.afterRetrieve(compressed, final));
  EXPECT_EQ(dir.file(name), final);
  EXPECT_EQ(content, readFile(final));
  EXPECT_FALSE(std::filesystem::exists(compressed));
  EXPECT_NE(std::string::npos,
            log.text().find("Executing shell command '/usr/bin/uncompress -f " + compressed + "'"));
}

TEST(UncompressListener, ANameStartingWithADashIsNotTakenForAnOption) {
  TempDir dir;
  const std::string content = sampleContent();
  compressedFixture(dir.path(), "-lead.fits", content);
  const std::string previous = std::filesystem::current_path();
  ASSERT_EQ(0, ::chdir(dir.path().c_str()));
  UncompressListener listener;
  std::string final;
  // The result is kept rather than checked here, so that the old working directory is back before
  // an expectation can fail.
  const int result = listener.afterRetrieve("-lead.fits.Z", final);
  ASSERT_EQ(0, ::chdir(previous.c_str()));
  EXPECT_EQ(0, result);
  EXPECT_EQ("-lead.fits", final);
  EXPECT_EQ(content, readFile(dir.file("-lead.fits")));
}

TEST(UncompressListener, AFailedDecompressionIsReportedButTheNameStillLosesZ) {
  TempDir dir;
  writeFile(dir.file("broken.fits.Z"), "this is not compressed data");
  UncompressListener listener;
  std::string final;
  EXPECT_NE(0, listener.afterRetrieve(dir.file("broken.fits.Z"), final));
  EXPECT_EQ(dir.file("broken.fits"), final);

  final.clear();
  // The shortest name that can lose its ending: three characters, of which one is left.
  EXPECT_NE(0, listener.afterRetrieve("a.Z", final)) << "no such file";
  EXPECT_EQ("a", final);
}

}  // namespace
