/*
 * Checks directory listing on real temporary directories: which entries are kept and in what
 * order, and how an empty directory differs from one that cannot be opened. Expected names are
 * read back from the same directory, because its order depends on the file system.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <string>

#include "CZelFUFilesDiscovery.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// The entry names in the order the directory yields them, the order discovery keeps.
std::list<std::string> directoryOrder(const std::string& path, const std::list<std::string>& keep) {
  std::list<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  // Names outside keep are dropped, but the order comes from readdir, not from keep.
  while (const dirent* entry = ::readdir(dir)) {
    for (const std::string& name : keep) {
      if (name == entry->d_name) names.push_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

TEST(CZelFUFilesDiscoveryTest, ListsPlainEntriesFromAnotherWorkingDirectory) {
  testsupport::TempDir root("discovery");
  const std::string frames = root.file("frames");
  ASSERT_EQ(0, ::mkdir(frames.c_str(), 0700));
  testsupport::writeFile(frames + "/a.fits", "a");
  testsupport::writeFile(frames + "/.hidden", "h");
  testsupport::writeFile(frames + "/b.hdr", "b");
  ASSERT_EQ(0, ::mkdir((frames + "/sub").c_str(), 0700));
  // A link without a target cannot be opened as a directory, so it has to be listed as a file.
  ASSERT_EQ(0, ::symlink("/nonexistent/target", (frames + "/dangling").c_str()));

  // The working directory is not the listed one, so a bare-name test would miss sub.
  char previous[4096];
  ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
  ASSERT_EQ(0, ::chdir(root.path().c_str()));
  std::unique_ptr<t_fits_file_name_lst> names(CZelFUFilesDiscovery().discovery(frames));
  // Restored before the results are checked, so a failed check cannot leave later tests in a
  // directory that is about to be removed.
  ASSERT_EQ(0, ::chdir(previous));

  ASSERT_NE(nullptr, names);
  EXPECT_EQ(directoryOrder(frames, {"a.fits", "b.hdr", "dangling"}), *names);
}

TEST(CZelFUFilesDiscoveryTest, EmptyDirectoryGivesAnEmptyList) {
  testsupport::TempDir root("discovery");
  std::unique_ptr<t_fits_file_name_lst> names(CZelFUFilesDiscovery().discovery(root.path()));
  // Null would mean that the directory could not be opened; an empty one must still give a list.
  ASSERT_NE(nullptr, names);
  EXPECT_TRUE(names->empty());
}

TEST(CZelFUFilesDiscoveryTest, MissingDirectoryIsReportedOnStandardOutput) {
  testsupport::TempDir root("discovery");
  const std::string missing = root.file("none");
  testing::internal::CaptureStdout();
  t_fits_file_name_lst* names = CZelFUFilesDiscovery().discovery(missing);
  EXPECT_EQ("Cannot open " + missing + "\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(nullptr, names);
}

}  // namespace
