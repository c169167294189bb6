/*
 * Exercises a read/write file wrapper on a fresh temporary directory, checking both the bytes on
 * disk and the last access direction it reports. One test covers opening with a null mode; the
 * other mixes reads, writes and seeks on a single open file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Files.h"
#include "TempDir.h"
#include "ZelFile.h"

namespace {

class ZelFileTest : public ::testing::Test {
 protected:
  std::string contents() const { return testsupport::readFile(path_); }
  void write(const std::string& text) const { testsupport::writeFile(path_, text); }

  // Must be declared before the two paths, which are initialised from it.
  testsupport::TempDir tmp_{"zelFileTest"};
  const std::string dir_ = tmp_.path();
  const std::string path_ = tmp_.file("data.txt");
};

TEST_F(ZelFileTest, NullModeCreatesAMissingFileAndKeepsAnExistingOne) {
  EXPECT_FALSE(ZelFile::Exists(path_.c_str(), F_OK));
  {
    ZelFile created(path_.c_str(), nullptr);
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ(ZelFile::NONE, created.LastAccess());
    EXPECT_TRUE(created.Write("kept"));
  }
  EXPECT_TRUE(ZelFile::Exists(path_.c_str(), R_OK | W_OK));
  {
    ZelFile reopened(path_.c_str(), nullptr);
    ASSERT_TRUE(reopened.isValid());
  }
  EXPECT_EQ("kept", contents());

  // The parent directories do not exist, so the file cannot be created.
  ZelFile missing((dir_ + "/no/such/dir").c_str(), nullptr);
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(ZelFile::UNDEF, missing.LastAccess());
  char c;
  EXPECT_FALSE(missing.Read(c));
}

TEST_F(ZelFileTest, ReadAndWriteSwitchWithoutExplicitFlush) {
  write("0123456789");
  ZelFile file(path_.c_str(), nullptr);
  ASSERT_TRUE(file.isValid());
  // A read straight after a write reads the byte after the written ones.
  ASSERT_TRUE(file.Write("ab"));
  char c = 0;
  ASSERT_TRUE(file.Read(c));
  EXPECT_EQ('2', c);
  EXPECT_EQ(ZelFile::READ, file.LastAccess());
  // A write straight after a read goes where the read stopped.
  ASSERT_TRUE(file.Write("X"));
  // Two bytes written, one read and one written give offset 4.
  EXPECT_EQ(4, file.CurOffset());
  ASSERT_TRUE(file.Read(c));
  EXPECT_EQ('4', c);
  // Seeks leave no direction behind.
  ASSERT_TRUE(file.SeekToEnd());
  EXPECT_EQ(ZelFile::NONE, file.LastAccess());
  // The failed read at the end sets UNDEF, yet the following write still succeeds and appends.
  EXPECT_FALSE(file.Read(c));
  EXPECT_EQ(ZelFile::UNDEF, file.LastAccess());
  ASSERT_TRUE(file.Write("!"));
  ASSERT_TRUE(file.SeekTo(0));
  ASSERT_TRUE(file.Read(c));
  EXPECT_EQ('a', c);
  ASSERT_TRUE(file.Flush());
  // The flush comes first because contents() reads the path while the file is still open. "ab"
  // replaced "01", "X" replaced "3", and "!" was appended.
  EXPECT_EQ("ab2X456789!", contents());
}

}  // namespace
