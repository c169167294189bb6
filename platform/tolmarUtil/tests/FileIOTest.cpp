/*
 * Exercises path building, wildcard matching, loading, renaming, removal and directory creation
 * against a real file system. The name tests need no files, whereas the others work below a
 * temporary directory owned by the fixture. Several tests are sequences in which each step relies
 * on the files and the object's name left by the step before, so their statements cannot be
 * reordered freely.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FileIO.h"
#include "Files.h"
#include "TempDir.h"

namespace {

class FileIOTest : public ::testing::Test {
 protected:
  // Names are relative to the temporary root. The default content is one byte, so a test that
  // needs an empty file has to pass "".
  void touch(const std::string& name, const std::string& content = "x") {
    testsupport::writeFile(root_ + "/" + name, content);
  }

  testsupport::TempDir dir_{"fileio"};
  // Members are initialised in declaration order, so dir_ has to stay above root_.
  const std::string root_ = dir_.path();
};

TEST(FileIOName, ComponentsJoinAsCallersSpellThem) {
  struct Case {
    std::string expected;
    std::string built;
  } cases[] = {
      {"/base/out/req1/*", FileIO("", true, true)
                               .addPath("/base")
                               .addPath("out")
                               .addPath("req1")
                               .addPath("*")
                               .getCompleteName()},
      // An empty staging area gives a path below the root, as "" + "/" + dir does.
      {"/.tmp", FileIO("", true, true).addPath("").addPath(".tmp").getCompleteName()},
      {"/base/x", FileIO("", true, true).addPath("/base/").addPath("x").getCompleteName()},
      {"/d/b.fits", FileIO("/d/a.fits", true, true).setFileName("b.fits").getCompleteName()},
      {"/e/f", FileIO("/d/a.fits", true, true).setFileName("/e/f").getCompleteName()},
      {"/r/q_1.req.ERR", FileIO("/r/q_1.req", true, true).setExtension("ERR").getCompleteName()},
      {"/r/q_1.req.done",
       FileIO("/r/q_1.req", true, true).setExtension("ERR").setExtension("done").getCompleteName()},
      {"/r/b.ERR",
       FileIO("/r/a", true, true).setExtension("ERR").setFileName("b").getCompleteName()},
      {"rel", FileIO("rel", true, true).getCompleteName()},
      {"", FileIO("", true, true).getCompleteName()},
  };
  // The built names were computed while the array was initialised, so this loop only compares
  // strings.
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.built);
  EXPECT_EQ("/d", FileIO("/d/a", true, true).getDirName());
  // A file directly below the root keeps "/" as its directory, while a bare name reports "."
  // instead of an empty text.
  EXPECT_EQ("/", FileIO("/a", true, true).getDirName());
  EXPECT_EQ(".", FileIO("a", true, true).getDirName());
  EXPECT_EQ("a.x", FileIO("/d/a", true, true).setExtension("x").getFileName());
}

TEST_F(FileIOTest, MatchReturnsSortedFullPathsUpToMax) {
  for (const char* name : {"r1_b.req.ERR", "r1_a.req.ERR", "r1_c.req", "r2_a.req.ERR", ".hidden"})
    touch(name);

  // The entry already present shows that match appends and that its return value counts only the
  // new names.
  std::vector<std::string> out{"kept"};
  // Two of the five files fit: r1_c.req lacks the ending and r2_a.req.ERR has another prefix.
  EXPECT_EQ(2, FileIO(root_, true, true).addPath("r1_*.req.ERR").match(out, 1000));
  EXPECT_EQ((std::vector<std::string>{"kept", root_ + "/r1_a.req.ERR", root_ + "/r1_b.req.ERR"}),
            out);

  out.clear();
  EXPECT_EQ(5, FileIO("", true, true).addPath(root_).addPath("*").match(out, 1000000));
  EXPECT_EQ(root_ + "/.hidden", out.front());  // leftovers with a leading dot are listed too

  out.clear();
  // The limit has to apply after sorting, otherwise the two names would depend on directory order.
  // A dot sorts before "r", so .hidden comes first.
  EXPECT_EQ(2, FileIO(root_ + "/*", true, true).match(out, 2));
  EXPECT_EQ((std::vector<std::string>{root_ + "/.hidden", root_ + "/r1_a.req.ERR"}), out);

  out.clear();
  // A readable directory without a match gives 0, which callers can tell from the -1 of a missing
  // directory.
  EXPECT_EQ(0, FileIO(root_ + "/r?_z*", true, true).match(out, 10));
  EXPECT_EQ(-1, FileIO(root_ + "/missing/*", true, true).match(out, 10));
  EXPECT_TRUE(out.empty());
}

TEST_F(FileIOTest, MatchedNameWorksWithSetFileName) {
  touch("a.lab");
  std::vector<std::string> out;
  ASSERT_EQ(1, FileIO(root_ + "/*.lab", true, true).match(out, 10));
  FileIO file("", true, true);
  // The matched name contains "/", so it replaces the whole path of an object that started out
  // empty.
  file.setFileName(out[0]);
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(0, file.remove(false));
  EXPECT_FALSE(file.exists());
}

TEST_F(FileIOTest, LoadRenameRemove) {
  touch("status.txt", "a b c d\nline two\n");
  FileIO file(root_ + "/status.txt", true, true);
  std::stringstream content;
  ASSERT_EQ(0, file.load(content));
  EXPECT_EQ("a b c d\nline two\n", content.str());

  touch("empty", "");
  std::stringstream none;
  EXPECT_EQ(0, FileIO(root_ + "/empty", true, true).load(none));
  EXPECT_EQ("", none.str());
  // Inserting an empty stream buffer with << sets failbit on the target, so loading an empty file
  // needs care to leave the stream usable.
  EXPECT_TRUE(none.good());
  EXPECT_EQ(-1, FileIO(root_ + "/nope", true, true).load(none));

  EXPECT_EQ(0, file.rename(root_ + "/status.txt.done"));
  // The object follows the file to its new name, and the removal at the end of this test depends
  // on that.
  EXPECT_EQ(root_ + "/status.txt.done", file.getCompleteName());
  EXPECT_TRUE(file.exists());
  EXPECT_FALSE(FileIO(root_ + "/status.txt", true, true).exists());

  touch("other");
  FileIO noReplace(root_ + "/other", true, false);
  // The target exists from the rename above, so an object built with replace false must refuse.
  // The next line repeats the same rename with replace true.
  EXPECT_EQ(-1, noReplace.rename(root_ + "/status.txt.done"));
  EXPECT_EQ(0, FileIO(root_ + "/other", true, true).rename(root_ + "/status.txt.done"));

  // The path now holds the file that was called "other". The second removal finds nothing and must
  // report -1.
  EXPECT_EQ(0, file.remove(false));
  EXPECT_EQ(-1, file.remove(false));
  EXPECT_EQ(-1, FileIO(root_ + "/nope", true, true).rename(root_ + "/x"));
}

TEST_F(FileIOTest, CheckCreateDirMakesParentsAndRemoveRecursive) {
  FileIO dir("", true, true);
  dir.addPath(root_).addPath("a").addPath("b");
  EXPECT_FALSE(dir.exists());
  EXPECT_EQ(0, dir.checkCreateDir());
  struct stat st {};
  ASSERT_EQ(0, ::stat((root_ + "/a/b").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0, dir.checkCreateDir());  // already there

  // Without createParents the missing x makes x/y fail, while x alone succeeds because its parent
  // is the temporary root.
  EXPECT_EQ(-1, FileIO("", false, true).checkCreateDir(root_ + "/x/y"));
  EXPECT_EQ(0, FileIO("", false, true).checkCreateDir(root_ + "/x"));

  touch("a/b/file");
  touch("blocker");
  // An existing regular file under the wanted name is an error, since the result would not be a
  // directory.
  EXPECT_EQ(-1, FileIO(root_ + "/blocker", true, true).checkCreateDir());
  // The file placed in a/b keeps a from being empty, so only the recursive removal may succeed.
  EXPECT_EQ(-1, FileIO(root_ + "/a", true, true).remove(false));  // not empty
  EXPECT_EQ(0, FileIO(root_ + "/a", true, true).remove(true));
  EXPECT_FALSE(FileIO(root_ + "/a", true, true).exists());
}

}  // namespace
