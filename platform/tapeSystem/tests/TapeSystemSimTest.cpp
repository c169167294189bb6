// The stand-in tape system on hand-written label and request files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Files.h"
#include "TapeSystemSim.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class TapeSystemSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, TapeSystemSim::runOnce(base_));  // creates the directories
  }

  // The file name carries the decoded key and encodedKey the spelling inside the label. The
  // time_duration line has two bars on purpose of the format, and the key and volume sit among
  // lines the simulator ignores.
  void label(const std::string& name, const std::string& encodedKey) {
    writeFile(base_ + "/in/" + name, "payload of " + name);
    writeFile(base_ + "/in/" + name + ".lab",
              "[LABELFILE]\nlabelfile_version | 2.0\n[CONTEXT]\ntop_level | "
              "CTX\n[ARCHIVE_OBJECT]\nobject | CTX\n"
              "time_duration | T | T\nglobal_key | " +
                  encodedKey + "\n[ARCHIVE_OBJECT_ATTRIBUTES]\nfilename | " + base_ + "/in/" +
                  name + "\nvirtual_volume | VOL1\n\n");
  }

  // Must stay ahead of base_, which is initialised from it; members are initialised in declaration
  // order.
  testsupport::TempDir dir_{"tapesim"};
  const std::string base_ = dir_.path();
};

TEST_F(TapeSystemSimTest, ArchivesIntoTheVaultAndAnswersEachLabelOnce) {
  label("A_1##2", "A&#95;1##2");
  label("B##1", "B##1");
  // One pass meets both outcomes: the first key is archived, the second is refused through
  // --fail-key.
  ASSERT_EQ(0, TapeSystemSim::runOnce(base_, {"--fail-key", "B##1"}));
  EXPECT_EQ("payload of A_1##2", readFile(base_ + "/.vault/A_1##2"));
  // The answer keeps the escaped key, although the vault file has the plain one.
  EXPECT_EQ("OK A&#95;1##2 archived on volume VOL1", readFile(base_ + "/in/.usr/A_1##2.lab.OK"));
  EXPECT_FALSE(fs::exists(base_ + "/in/A_1##2")) << "the tape system takes an archived file";
  EXPECT_EQ(0u, readFile(base_ + "/in/.usr/B##1.lab.ERR").find("ERR B##1 "));
  EXPECT_TRUE(fs::exists(base_ + "/in/B##1.lab")) << "a refused file stays for the client to clear";

  // The answer is removed but the label stays. The next run is a new process, so only the marker
  // on disk can keep it from answering again.
  fs::remove(base_ + "/in/.usr/B##1.lab.ERR");
  ASSERT_EQ(0, TapeSystemSim::runOnce(base_, {"--fail-key", "B##1"}));
  EXPECT_FALSE(fs::exists(base_ + "/in/.usr/B##1.lab.ERR")) << "answered once only";
}

TEST_F(TapeSystemSimTest, DeliversVaultedKeysAndListsTheOthersWithFourFields) {
  writeFile(base_ + "/.vault/A_1##2", "vaulted");
  // Three pairs: one deliverable, one whose key is not in the vault, and one with a good key but a
  // link name that climbs out of the directory.
  writeFile(base_ + "/request/C_T_1.req",
            "global_key | A&#95;1##2\nlink_name | C/A&#95;1##2\n"
            "global_key | MISSING##1\nlink_name | C/MISSING##1\n"
            "global_key | A&#95;1##2\nlink_name | ../../escape\n\n");
  ASSERT_EQ(0, TapeSystemSim::runOnce(base_));
  EXPECT_EQ("vaulted", readFile(base_ + "/out/C/A&#95;1##2"));
  EXPECT_EQ(
      "ERR NOT_IN_VAULT MISSING##1 undeliverable\nERR BAD_LINK_NAME A&#95;1##2 undeliverable\n",
      readFile(base_ + "/request/C_T_1.req.ERR"));
  // Seen from out, "../../escape" would land beside the base directory; a single step up would
  // land inside it. Both places are checked.
  EXPECT_FALSE(fs::exists(base_ + "/escape"));
  EXPECT_FALSE(fs::exists(fs::path(base_).parent_path() / "escape"));
}

TEST(TapeSystemSimProgram, ExplainsItselfAndRefusesBadUsage) {
  EXPECT_EQ(0, std::system((TapeSystemSim::binary() + " --help > /dev/null").c_str()));
  // --base is missing here, which gives exit status 2. system returns a wait status, so the code
  // has to be extracted with WEXITSTATUS.
  EXPECT_EQ(2,
            WEXITSTATUS(std::system((TapeSystemSim::binary() + " --poll 1 2> /dev/null").c_str())));
}

}  // namespace
