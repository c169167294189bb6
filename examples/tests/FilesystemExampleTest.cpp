/*
 * Runs the filesystem example in temporary directories and checks both what it prints and what it
 * leaves on disk. expectNormalRun holds the checks of a successful run, shared by a plain
 * directory and one with an awkward name. The listing is read into a map because directory order
 * is not fixed. The last test runs the program twice in one directory to reach its first
 * assertion.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "ExampleRun.h"
#include "TempDir.h"

namespace fs = boost::filesystem;

namespace {

// The listing part of the output: the lines after the ten step blocks.
std::map<std::string, std::string> listing(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> entries;
  for (const std::string& line : lines) {
    // "testDir3 [directory]" is cut at the last " [" into the key testDir3 and the value
    // "[directory]".
    const size_t open = line.rfind(" [");
    // The step lines contain full paths, so the slash rules them out; blank lines have no bracket.
    if (open == std::string::npos || line.find('/') != std::string::npos) continue;
    entries[line.substr(0, open)] = line.substr(open + 1);
  }
  return entries;
}

void expectNormalRun(const std::string& workDir) {
  const ExampleResult run = runExample(FILESYSTEM_EXAMPLE, {}, workDir);
  ASSERT_TRUE(run.exited) << run.err;
  ASSERT_EQ(0, run.exitStatus) << run.err;

  const std::string testPath = workDir + "/hodwirk";
  const std::vector<std::string> lines = splitLines(run.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("Checking if path " + testPath + " exists", lines[0]);
  EXPECT_EQ("Creating directory " + testPath, lines[1]);
  EXPECT_EQ("Creating file " + testPath + "/testFile0", lines[2]);
  EXPECT_EQ("Creating symlink " + testPath + "/testLinkSrc0", lines[3]);
  EXPECT_EQ("Renaming " + testPath + "/testLinkSrc0 to " + testPath + "/testLinkDst0", lines[4]);
  EXPECT_EQ("Creating directory " + testPath + "/testDir0", lines[5]);
  EXPECT_EQ("", lines[6]);
  // Two opening lines, ten blocks of four steps and a blank line, and 30 listed entries: 82 in
  // all.
  EXPECT_EQ(2u + 10u * 5u + 30u, lines.size());

  const std::map<std::string, std::string> entries = listing(lines);
  // With exactly 30 entries and the 30 names looked up below, nothing else can be in the
  // directory.
  EXPECT_EQ(30u, entries.size());
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ("[regular file]", entries.at("testFile" + n));
    EXPECT_EQ("[symbolic link]", entries.at("testLinkDst" + n));
    EXPECT_EQ("[directory]", entries.at("testDir" + n));
    EXPECT_EQ(0u, entries.count("testLinkSrc" + n));

    // What the listing claims holds on disk: the file's text, a link to it.
    std::ifstream file(testPath + "/testFile" + n);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ("0123456789\n", text);
    // read_symlink returns the stored target, so the link must hold the file's full path.
    EXPECT_EQ(fs::path(testPath + "/testFile" + n),
              fs::read_symlink(testPath + "/testLinkDst" + n));
  }
}

TEST(FilesystemExample, MakesFilesLinksAndDirectoriesAndListsThem) {
  testsupport::TempDir work;
  expectNormalRun(work.path());
}

TEST(FilesystemExample, WorkingDirectoryWithBlanksAndShellCharacters) {
  testsupport::TempDir root;
  // A shell would split or expand this name. The program passes its paths to ln as separate
  // arguments, so the run must look the same as in a plain directory.
  const std::string work = root.path() + "/a dir; echo 'x' $(true) & \"q\"";
  fs::create_directory(work);
  expectNormalRun(work);
}

TEST(FilesystemExample, SecondRunStopsAtTheFirstCheck) {
  testsupport::TempDir work;
  // The first run leaves its directory behind, which is what stops the second.
  ASSERT_EQ(0, runExample(FILESYSTEM_EXAMPLE, {}, work.path()).exitStatus);

  const ExampleResult again = runExample(FILESYSTEM_EXAMPLE, {}, work.path());
  EXPECT_FALSE(again.exited);
  // A failed assertion calls abort(), so the child ends by a signal and has no exit status.
  EXPECT_EQ(SIGABRT, again.termSignal);
  EXPECT_NE(std::string::npos, again.err.find("Assertion `!fs::exists(testPath)' failed"))
      << again.err;
  // Only the line flushed before the assertion comes out.
  EXPECT_EQ("Checking if path " + work.path() + "/hodwirk exists\n", again.out);
}

}  // namespace
