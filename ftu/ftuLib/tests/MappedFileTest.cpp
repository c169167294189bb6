/*
 * Checks that mmap_open delivers the size, name and bytes of a file in a writable private mapping,
 * and that it returns null for an empty file, an absent one and an overlong path.
 */
#include "ftuMappedFile.h"

#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MappedFileTest, MapsTheWholeFilePrivately) {
  testsupport::TempDir dir("ftummap");
  const std::string path = dir / "data.bin";
  testsupport::writeFile(path, "abcdefgh");
  ftu::MMAP_FILE_* f = ftu::mmap_open(path.c_str());
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(8u, f->size);
  EXPECT_EQ(path, f->filename);
  EXPECT_EQ("abcdefgh", std::string(f->buf, f->size));
  f->buf[0] = 'X';  // copy-on-write: the file keeps its byte
  ftu::mmap_close(f);
  EXPECT_EQ("abcdefgh", testsupport::readFile(path));
  // Closing a null handle must simply return.
  ftu::mmap_close(nullptr);
}

TEST(MappedFileTest, RefusedCases) {
  testsupport::TempDir dir("ftummap");
  testsupport::writeFile(dir / "empty", "");
  const std::string longPath = dir.path() + "/" + std::string(1100, 'a');

  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, ftu::mmap_open((dir / "empty").c_str()));
  // An empty file is refused silently, whereas the absent one below is reported on stderr.
  EXPECT_EQ("", testing::internal::GetCapturedStderr());

  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, ftu::mmap_open((dir / "missing").c_str()));
  EXPECT_EQ("error getting stat for file " + (dir / "missing") + "\n",
            testing::internal::GetCapturedStderr());

  EXPECT_EQ(nullptr, ftu::mmap_open(longPath.c_str()));
}

}  // namespace
