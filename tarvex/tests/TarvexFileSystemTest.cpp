/*
 * Checks the file moving, directory creating, file sharing and name helper functions against real
 * files on disk. A typical test builds a small tree in a temporary directory, starts a LogCapture,
 * makes the call, and then compares the return value, the log text and what is left on both sides.
 * Source and destination get different contents, so reading a file back tells which of the two
 * survived. Cases that need two file systems depend on a probe of /dev/shm and are left out where
 * it fails.
 */
#include "TarvexFileSystem.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "TarvexNames.h"
#include "TarvexTestSupport.h"

using namespace testsupport;
using namespace Tarvex;

namespace {

// The whole signature is part of the logged text, so a change of moveFile's parameters or of this
// prefix breaks the comparisons below.
const std::string MOVE = "Tarvex::moveFile(const fs::path&, const fs::path&, const int) - ";

// True when /dev/shm is a writable directory on another file system than /tmp's, where
// a move cannot be a rename; false in a build root without a /dev/shm tmpfs.
bool haveOtherFileSystem() {
  struct stat tmp, shm;
  // The device numbers decide: a rename works only within one st_dev. Creating an entry in a
  // directory takes both write and search permission, hence W_OK and X_OK together.
  return ::stat("/tmp", &tmp) == 0 && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
         tmp.st_dev != shm.st_dev && ::access("/dev/shm", W_OK | X_OK) == 0;
}
const char* const NO_OTHER_FILE_SYSTEM =
    "needs a writable /dev/shm on another file system than /tmp";
// TempDir makes its directories under /tmp: this prefix climbs out of it.
const char* const ON_OTHER_FILE_SYSTEM = "../dev/shm/tarvexTest";

struct MoveCase {
  const char* name;
  int flags;
  bool destExists;
  // With "a/b/y.ab" neither a nor a/b exists beforehand, since the test creates only the root
  // itself.
  std::string destRelative;  // below the destination root
  int result;
  std::string message;  // a log line part; empty: none required
  // After the move: what the destination name holds, and whether the source remains.
  std::string destContent;
  bool sourceRemains;
};

// Lets googletest print a failing parameter by its name; without it the struct would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const MoveCase& c) { return out << c.name; }

class MoveFlags : public ::testing::TestWithParam<MoveCase> {};

// Runs one row of the table: the source always holds "new" and an existing destination "old", so
// destContent shows whether the file was moved, kept or replaced.
TEST_P(MoveFlags, Table) {
  const MoveCase& c = GetParam();
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  const fs::path source = root / "x.ab";
  writeFile(source.string(), "new");
  fs::create_directory(root / "dest");
  fs::path dest = root / "dest" / c.destRelative;
  if (c.destExists) writeFile(dest.string(), "old");

  LogCapture log;
  // moveFile takes this path by reference and can change it, so the requested path stays in dest
  // for the comparison at the end.
  fs::path result = dest;
  EXPECT_EQ(c.result, moveFile(source, result, c.flags));
  if (!c.message.empty()) {
    EXPECT_TRUE(log.contains(c.message)) << log.text();
  }
  EXPECT_EQ(c.sourceRemains, fs::exists(source));
  // The marker keeps a missing destination apart from an existing but empty one, which would read
  // as "".
  EXPECT_EQ(c.destContent, fs::exists(dest) ? readFile(dest.string()) : std::string("<none>"));
  EXPECT_EQ(dest, result);  // no rename here: the result is the requested path
}

// The rows cover a free name, a taken name and a missing directory. A taken name fails with -1 and
// keeps "old" unless FS_FILE_OVERWRITE is set; FS_DIR_IGNORE makes no difference to that. A
// missing directory fails unless FS_DIR_CREATE is set, which then creates both levels of a/b. The
// last row shows that the two flags can be combined.
INSTANTIATE_TEST_SUITE_P(
    Flags, MoveFlags,
    ::testing::Values(MoveCase{"DefaultToFreeName", FS_DEFAULT_FLAGS, false, "y.ab", 0,
                               "file moved [", "new", false},
                      MoveCase{"DefaultOntoExisting", FS_DEFAULT_FLAGS, true, "y.ab", -1,
                               MOVE + "Destination file already exists. Could not move file [",
                               "old", true},
                      MoveCase{"OverwriteReplaces", FS_FILE_OVERWRITE, true, "y.ab", 0,
                               MOVE + "overwriting existing destination file [", "new", false},
                      MoveCase{"IgnoreFlagChangesNothing", FS_DIR_IGNORE, true, "y.ab", -1,
                               "Destination file already exists.", "old", true},
                      MoveCase{"MissingDirectory", FS_DEFAULT_FLAGS, false, "a/b/y.ab", -1,
                               MOVE + "could not move file [", "<none>", true},
                      MoveCase{"CreateTwoLevels", FS_DIR_CREATE, false, "a/b/y.ab", 0,
                               "Tarvex::getBoostDirPath() - directory [", "new", false},
                      MoveCase{"CreateAndOverwrite", FS_DIR_CREATE | FS_FILE_OVERWRITE, true,
                               "y.ab", 0, "overwriting", "new", false}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// With FS_FILE_RENAME a taken name is no failure: the file already there keeps its name and
// content, and the moved one gets a longer name that comes back through result.
TEST(MoveFile, RenameKeepsExistingAndPicksUniqueName) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  writeFile((root / "x.ab").string(), "new");
  fs::create_directory(root / "failed");
  writeFile((root / "failed" / "x.ab").string(), "old");

  LogCapture log;
  fs::path result = root / "failed" / "x.ab";
  ASSERT_EQ(0, moveFile(root / "x.ab", result, FS_FILE_RENAME));
  EXPECT_EQ("old", readFile((root / "failed" / "x.ab").string()));
  EXPECT_EQ("new", readFile(result.string()));
  // The new name is the old one plus ten digits, six digits and the calling thread's ID, such as
  // x.ab.1234567890.000042.<thread ID>. regex_match has to cover the whole name, so anything
  // before or after these parts fails the test.
  const std::regex unique("x\\.ab\\.[0-9]{10}\\.[0-9]{6}\\." + threadIDString());
  EXPECT_TRUE(std::regex_match(result.filename().string(), unique)) << result;
  EXPECT_TRUE(
      log.contains(MOVE + "Destination file already exists. Changing destination filename ["))
      << log.text();
  // Exactly the old file and the renamed one: nothing was lost and no third file was left.
  EXPECT_EQ(2u, entryNames((root / "failed").string()).size());
}

TEST(MoveFile, DirectoryFormFollowsTheFile) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  writeFile((root / "x.ab").string(), "content");
  fs::create_directory(root / "proc");
  fs::path tracked = root / "x.ab";
  // The same variable is both source and result, so the function must have finished with the
  // source path before it stores the new one. Here root/x.ab becomes root/proc/x.ab, the file name
  // being taken over from the source.
  ASSERT_EQ(0, moveFile(tracked, root / "proc", tracked, FS_DEFAULT_FLAGS));
  EXPECT_EQ(root / "proc" / "x.ab", tracked);
  EXPECT_EQ("content", readFile(tracked.string()));
}

// A missing source gets its own sentence at the end of the log line, which tells it apart from a
// move that failed for another reason.
TEST(MoveFile, MissingSourceFails) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  LogCapture log;
  fs::path dest = root / "y.ab";
  EXPECT_EQ(-1, moveFile(root / "none.ab", dest, FS_DEFAULT_FLAGS));
  EXPECT_TRUE(log.contains(MOVE + "could not move file [" + (root / "none.ab").string() + " -> " +
                           dest.string() + "]. Source file does not exist."))
      << log.text();
}

// /dev/shm is another file system here: a rename cannot cross it, and must fail
// without touching either side.
TEST(MoveFile, AcrossFileSystemsFailsCleanly) {
  if (!haveOtherFileSystem()) GTEST_SKIP() << NO_OTHER_FILE_SYSTEM;
  const TempDir localTemp("tarvexTest");
  const fs::path local(localTemp.path());
  const TempDir shmTemp(ON_OTHER_FILE_SYSTEM);
  const fs::path shm(shmTemp.path());
  writeFile((local / "x.ab").string(), "content");
  LogCapture log;
  fs::path dest = shm / "x.ab";
  EXPECT_EQ(-1, moveFile(local / "x.ab", dest, FS_DEFAULT_FLAGS));
  // After a failure the destination path handed in is unchanged, so the caller can still report or
  // retry it.
  EXPECT_EQ(shm / "x.ab", dest);
  EXPECT_EQ("content", readFile((local / "x.ab").string()));
  EXPECT_FALSE(fs::exists(shm / "x.ab"));
  // The line must end right after the bracket: the addition about a missing source would be wrong
  // here, as the source exists.
  EXPECT_TRUE(log.contains(MOVE + "could not move file [" + (local / "x.ab").string() + " -> " +
                           dest.string() + "].\n"))
      << log.text();
}

// EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
// googletest runs suites named *DeathTest first, before other tests have started threads. The 12
// in the pattern is the two flags combined, in decimal.
TEST(MoveFileDeathTest, OverwriteAndRenameTogetherAbort) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  writeFile((root / "x.ab").string(), "");
  fs::path dest = root / "y.ab";
  EXPECT_DEATH(
      moveFile(root / "x.ab", dest, FS_FILE_OVERWRITE | FS_FILE_RENAME),
      "FATAL .*only one of FS_FILE_OVERWRITE and  FS_FILE_RENAME may be set \\[flags: 12\\]\\.");
}

// Walks through existing, blocked and missing paths. The output path is set only on success; a
// plain file in the way is an error even with FS_DIR_CREATE.
TEST(GetBoostDirPath, Table) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  writeFile((root / "plain").string(), "");
  fs::create_directory(root / "dir");
  struct Case {
    std::string path;
    int flags;
    int result;
    std::string message;
  };
  // The two rows below "plain" fail at different levels: for plain/sub the parent exists but is a
  // file, so creating the last directory fails, while for plain/a/b the parent plain/a cannot be
  // created either.
  const std::vector<Case> cases = {
      {(root / "dir").string(), FS_DEFAULT_FLAGS, 0, ""},
      {(root / "plain").string(), FS_DEFAULT_FLAGS, -1, "] does not point to a directory."},
      {(root / "plain").string(), FS_DIR_CREATE, -1, "] does not point to a directory."},
      {(root / "none").string(), FS_DEFAULT_FLAGS, -1, "] does not exist.\n"},
      {(root / "plain" / "sub").string(), FS_DIR_CREATE, -1,
       "Tarvex::createDir() - could not create new directory ["},
      {(root / "plain" / "a" / "b").string(), FS_DIR_CREATE, -1,
       "Tarvex::createDir() - could not create parent"},
      {(root / "new" / "deeper").string(), FS_DIR_CREATE, 0,
       "Tarvex::createDir() - new directory ["},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // A value no row asks for, so a path written in spite of a failure would show.
    fs::path out("/untouched");
    EXPECT_EQ(c.result, getBoostDirPath(c.path, out, c.flags)) << c.path;
    EXPECT_EQ(c.result == 0 ? fs::path(c.path) : fs::path("/untouched"), out) << c.path;
    if (!c.message.empty()) {
      EXPECT_TRUE(log.contains(c.message)) << c.path << "\n" << log.text();
    }
  }
  EXPECT_TRUE(fs::is_directory(root / "new" / "deeper"));
}

// A directory that is already there counts as success, so createDir can be called repeatedly; a
// file of that name gives -1.
TEST(CreateDir, ExistingAndBlockedPaths) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  writeFile((root / "plain").string(), "");
  LogCapture log;
  EXPECT_EQ(0, createDir(root));
  EXPECT_TRUE(
      log.contains("Tarvex::createDir() - directory [" + root.string() + "] is already present."));
  EXPECT_EQ(-1, createDir(root / "plain"));
  EXPECT_TRUE(log.contains("Tarvex::createDir() - path [" + (root / "plain").string() +
                           "] points to a non-directory."));
}

// Nothing to move is a success, and the function logs exactly two lines, one of them the closing
// message.
TEST(MoveAllFiles, EmptyDirectory) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  fs::create_directory(root / "from");
  fs::create_directory(root / "to");
  LogCapture log;
  EXPECT_EQ(0, moveAllFiles(root / "from", root / "to", FS_DIR_IGNORE));
  EXPECT_EQ(2, log.count("Tarvex::moveAllFiles()"));
  EXPECT_TRUE(log.contains("] successfully moved to directory ["));
}

// Runs the same tree twice, in a new temporary directory for each flag, so the flag is the only
// difference between the results.
TEST(MoveAllFiles, IgnoreLeavesSubdirectoriesWithoutItTheyMove) {
  for (const int flags : {static_cast<int>(FS_DIR_IGNORE), static_cast<int>(FS_DEFAULT_FLAGS)}) {
    const TempDir rootTemp("tarvexTest");
    const fs::path root(rootTemp.path());
    fs::create_directories(root / "from" / "sub");
    fs::create_directory(root / "to");
    writeFile((root / "from" / "a.ab").string(), "a");
    writeFile((root / "from" / "notes.txt").string(), "n");
    LogCapture log;
    EXPECT_EQ(0, moveAllFiles(root / "from", root / "to", flags));
    if (flags == FS_DIR_IGNORE) {
      // The expected lists are in name order. FS_DIR_IGNORE leaves sub behind without making the
      // call fail, and files move whatever their extension.
      EXPECT_EQ((std::vector<std::string>{"sub"}), entryNames((root / "from").string()));
      EXPECT_EQ((std::vector<std::string>{"a.ab", "notes.txt"}),
                entryNames((root / "to").string()));
      EXPECT_TRUE(log.contains("Tarvex::moveAllFiles() - ignoring directory [sub]."));
    } else {
      // Without the flag the subdirectory is moved like a file, which empties the source
      // directory.
      EXPECT_TRUE(entryNames((root / "from").string()).empty());
      EXPECT_EQ((std::vector<std::string>{"a.ab", "notes.txt", "sub"}),
                entryNames((root / "to").string()));
    }
    EXPECT_TRUE(log.contains("Tarvex::moveAllFiles() - moved entity [" +
                             (root / "to" / "a.ab").string() + "] from  directory ["));
  }
}

// A name present on both sides ends the call with -1. The two contents differ, so the checks prove
// that neither file was replaced or removed.
TEST(MoveAllFiles, ClashStopsAndOverwritesNothing) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  fs::create_directory(root / "from");
  fs::create_directory(root / "to");
  writeFile((root / "from" / "same.ab").string(), "pending");
  writeFile((root / "to" / "same.ab").string(), "waiting");
  LogCapture log;
  EXPECT_EQ(-1, moveAllFiles(root / "from", root / "to", FS_DIR_IGNORE));
  EXPECT_EQ("waiting", readFile((root / "to" / "same.ab").string()));
  EXPECT_EQ("pending", readFile((root / "from" / "same.ab").string()));
  EXPECT_TRUE(
      log.contains("Tarvex::moveAllFiles() - error moving entity [same.ab] from  directory ["));

  // A source directory that cannot be listed is reported with a message of its own rather than
  // treated as empty.
  EXPECT_EQ(-1, moveAllFiles(root / "missing", root / "to", FS_DIR_IGNORE));
  EXPECT_TRUE(log.contains("Tarvex::moveAllFiles() - could not list directory ["));
}

TEST(ThreadIDString, IsTheThreadHandleInDecimal) {
  EXPECT_EQ(std::to_string(static_cast<unsigned long>(pthread_self())), threadIDString());
  std::string other;
  // The join has to come before other is read, or the two threads would race on the string. The
  // main thread is alive all the while, so the second thread cannot have the same handle.
  std::thread([&]() { other = threadIDString(); }).join();
  EXPECT_NE(other, threadIDString());
}

TEST(TarvexNames, ExtensionsAndControlCharacters) {
  // The extension starts at the last dot of the last path component and keeps its case: x.fits.Z
  // gives ".Z", the dot in the directory s.d does not count, and a name that is only ".ab" is all
  // extension.
  const std::vector<std::pair<std::string, std::string>> extensions = {
      {"/s/x.ab", ".ab"}, {"/s/.ab", ".ab"}, {"/s/x.AB", ".AB"},
      {"/s/x", ""},       {"/s.d/x", ""},    {"/s/x.fits.Z", ".Z"}};
  for (const auto& entry : extensions)
    EXPECT_EQ(entry.second, extensionOf(entry.first)) << entry.first;
  // The two bytes of a UTF-8 letter lie above 0x7f and are negative where char is signed; they
  // must not be taken for control characters, while 0x7f itself is one.
  EXPECT_FALSE(hasControlCharacter("/d/\xc3\xa9.fits"));
  EXPECT_TRUE(hasControlCharacter(std::string("a\nb")));
  EXPECT_TRUE(hasControlCharacter("a\x7f"));
  // Each control character becomes a backslash, an x and two hex digits: the newline turns into
  // \x0a, and the b after it is the original letter.
  EXPECT_EQ("a\\x0ab\\x7f", printable("a\nb\x7f"));
}

}  // namespace

namespace {

// Goes from the same file system to another one and then to the failures; a destination that
// already exists is replaced rather than refused.
TEST(ShareFile, LinksOnOneFileSystemCopiesAcrossAndReplacesWhatIsThere) {
  const TempDir hereTemp("tarvexTest");
  const fs::path here(hereTemp.path());
  writeFile((here / "frame.fits").string(), "frame");
  writeFile((here / "old").string(), "");
  fs::create_directories(here / "dest");
  writeFile((here / "dest/frame.fits").string(), "older");
  EXPECT_EQ(0, shareFile(here / "frame.fits", here / "dest/frame.fits"));
  EXPECT_EQ("frame", readFile((here / "dest/frame.fits").string()));
  // equivalent is true only when both names lead to the same file, which equal contents alone
  // would not show.
  EXPECT_TRUE(fs::equivalent(here / "frame.fits", here / "dest/frame.fits")) << "a hard link";
  // The two names are now links to one file. By POSIX rules a rename between such names does
  // nothing and leaves both, so a temporary linked to the frame could stay behind; the listing
  // that follows rules that out.
  EXPECT_EQ(0, shareFile(here / "frame.fits", here / "dest/frame.fits")) << "onto itself";
  EXPECT_EQ((std::vector<std::string>{"frame.fits"}), entryNames((here / "dest").string()))
      << "no temporary left";

  // A condition instead of a skip, so the failure cases below run on machines without a second
  // file system too.
  if (haveOtherFileSystem()) {
    const TempDir elsewhereTemp(ON_OTHER_FILE_SYSTEM);
    const fs::path elsewhere(elsewhereTemp.path());
    // Neither new nor new/sub exists yet: the call creates the missing parents.
    EXPECT_EQ(0, shareFile(here / "frame.fits", elsewhere / "new/sub/frame.fits"));
    EXPECT_EQ("frame", readFile((elsewhere / "new/sub/frame.fits").string()));
    EXPECT_FALSE(fs::equivalent(here / "frame.fits", elsewhere / "new/sub/frame.fits")) << "a copy";
    // A copy of zero bytes must still leave a file at the destination.
    writeFile((here / "empty.fits").string(), "");
    EXPECT_EQ(0, shareFile(here / "empty.fits", elsewhere / "empty.fits"));
    EXPECT_TRUE(fs::exists(elsewhere / "empty.fits"));
  }

  LogCapture log;
  // old was created as a plain file above, so the parent directory of this destination cannot be
  // made.
  EXPECT_EQ(-1, shareFile(here / "frame.fits", here / "old/frame.fits"))
      << "a file where a directory is needed";
  EXPECT_EQ(-1, shareFile(here / "missing.fits", here / "dest/missing.fits"));
  EXPECT_TRUE(log.contains("Tarvex::shareFile() - could not place file [" +
                           (here / "missing.fits").string()));
}

}  // namespace
