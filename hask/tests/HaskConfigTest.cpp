// Hask's options and its parameter list file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Files.h"
#include "HaskFrameAnalyserConfig.h"
#include "LogCapture.h"
#include "TempDir.h"

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

// Keeps the argument texts alive for the configuration object.
class Args {
 public:
  // Puts the program name first, as in a real argv, so parsing starts at the second word. The
  // pointers are taken only after that insertion, because it can move the strings and leave
  // earlier pointers dangling.
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "Hask");
    for (std::string& word : words_) pointers_.push_back(&word[0]);
    // argv ends with a null pointer by convention; argc() counts words_ and so leaves it out.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  // pointers_ points into these strings, so they must not change once the constructor is done.
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Text after the leading digits is dropped, so "1x" gives 1, and a word without digits gives 0. An
// option given twice falls back to the default 0 instead of taking either value.
TEST(HaskConfig, VerboseLevelIsTheLeadingNumberOfItsOneValue) {
  const struct {
    std::vector<std::string> words;
    int level;
  } cases[] = {
      {{"-b", "2"}, 2},
      {{"-b", "7"}, 7},
      {{"-b", "-1"}, -1},
      {{"--verbose", "1x"}, 1},
      {{"-b", "word"}, 0},
      {{"-b", " 2"}, 2},
      {{}, 0},
      {{"-b", "1", "-b", "2"}, 0},
  };
  for (const auto& c : cases) {
    Args args(c.words);
    HaskFrameAnalyserConfig config(args.argc(), args.argv());
    ASSERT_EQ(0, config.parseCommandLine(false));
    EXPECT_EQ(c.level, config.getVerboseLevel()) << testing::PrintToString(c.words);
  }
}

// -d and --dirname are one option, so the two count as given twice and the directory falls back to
// "./". The flag -e has no value to choose between and stays set when repeated.
TEST(HaskConfig, ValueOptionsTakeTheirDefaultWhenAbsentOrGivenTwice) {
  LogCapture log;
  Args args({"-d", "/a", "--dirname", "/b", "-s", "ARS2", "-e", "-e"});
  HaskFrameAnalyserConfig config(args.argc(), args.argv());
  ASSERT_EQ(0, config.parseCommandLine(false));
  EXPECT_EQ("./", config.getPolledDir());
  EXPECT_TRUE(log.has("INFO  [ ")) << log.text();
  EXPECT_TRUE(log.has("No directory to be polled has been given"));
  EXPECT_EQ("ARS2", config.getArSystemAlias());
  EXPECT_TRUE(log.has("ARSystem database connection alias is ARS2"));
  EXPECT_EQ("OBREP", config.getObRep2Alias());
  EXPECT_EQ("AMBIREP", config.getAmbientAlias());
  EXPECT_TRUE(config.isHeader());
  EXPECT_FALSE(config.isHelp());
  EXPECT_TRUE(log.has("Help shall be displayed : 0"));
  EXPECT_EQ("", config.getResultFile());
  EXPECT_TRUE(log.has("No result file has been given"));
  EXPECT_EQ(0u, config.getLogFile().find("./HASK."));
}

// Covers an unknown short option, an unknown long one, an option without its value and a word that
// belongs to no option.
TEST(HaskConfig, UnknownOptionsAndMissingValuesAreRefused) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"-x"}, {"--nosuch"}, {"-d"}, {"stray"}}) {
    Args args(words);
    HaskFrameAnalyserConfig config(args.argc(), args.argv());
    EXPECT_NE(0, config.parseCommandLine(false)) << words.front();
  }
}

// ZEL_QCM_CONF belongs to the whole process, so the fixture saves it and puts it back; otherwise
// later tests would read a list from a deleted directory.
class ParamListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("ZEL_QCM_CONF")) old_ = old;
  }
  void TearDown() override {
    // An empty old_ stands for a variable that was not set, so it is removed rather than set to an
    // empty text.
    if (old_.empty()) {
      ::unsetenv("ZEL_QCM_CONF");
    } else {
      ::setenv("ZEL_QCM_CONF", old_.c_str(), 1);
    }
  }
  // Writes the text as the list file, points the variable at it and returns the parsed entries. A
  // wrong status is reported without stopping, so the caller still gets the map.
  std::map<std::string, HaskFrameAnalyserConfig::ParamKeyFactor> read(const std::string& text,
                                                                      int expected = 0) {
    testsupport::writeFile(dir_.file("list"), text);
    ::setenv("ZEL_QCM_CONF", dir_.file("list").c_str(), 1);
    Args args({});
    HaskFrameAnalyserConfig config(args.argc(), args.argv());
    std::map<std::string, HaskFrameAnalyserConfig::ParamKeyFactor> entries;
    EXPECT_EQ(expected, config.getParamKeyList(entries));
    return entries;
  }

  TempDir dir_{"hask-list"};
  std::string old_;
};

// Blanks around a field are trimmed but a tab is kept. Several slashes in a row act as one, and a
// slash at the very start is skipped. After leading blanks, however, it leaves an empty name and
// no entry. A factor without a leading number becomes 1, while "0.5abc" gives 0.5.
TEST_F(ParamListTest, LinesGiveNameKeywordAndFactor) {
  const struct {
    const char* line;
    const char* name;  // nullptr: no entry
    const char* keyword;
    double factor;
  } cases[] = {
      {" Seeing / X /2.5 ", "Seeing", "X", 2.5}, {"/Airm/K/0.5abc/", "Airm", "K", 0.5},
      {"Strehl//KEY///7", "Strehl", "KEY", 7.0}, {"MoonFLI/K/abc", "MoonFLI", "K", 1.0},
      {"\tAirm/K", "\tAirm", "K", 1.0},          {"Strehl1", "Strehl1", "", 1.0},
      {"  # Airm/K/2", nullptr, nullptr, 0},     {"   ", nullptr, nullptr, 0},
      {"  /K/2", nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto entries = read(std::string(c.line) + "\n");
    if (c.name == nullptr) {
      EXPECT_TRUE(entries.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(1u, entries.size()) << c.line;
    EXPECT_EQ(c.name, entries.begin()->first) << c.line;
    EXPECT_EQ(c.keyword, entries.begin()->second.keyword_) << c.line;
    EXPECT_DOUBLE_EQ(c.factor, entries.begin()->second.convFactor_) << c.line;
  }
}

// The third line repeats Airm and is ignored, so keyword A remains and two entries are left.
TEST_F(ParamListTest, TheFirstLineOfANameStays) {
  const auto entries = read("Airm/A/1\nSeeing/S/2\nAirm/B/3\n");
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("A", entries.at("Airm").keyword_);
}

// An unset variable and an absent file both return -1, with different log texts. A directory in
// place of the file is no error: it gives 0 and an empty list.
TEST_F(ParamListTest, AMissingListIsAnError) {
  LogCapture log;
  Args args({});
  HaskFrameAnalyserConfig config(args.argc(), args.argv());
  std::map<std::string, HaskFrameAnalyserConfig::ParamKeyFactor> entries;
  ::unsetenv("ZEL_QCM_CONF");
  EXPECT_EQ(-1, config.getParamKeyList(entries));
  EXPECT_TRUE(log.has("ZEL_QCM_CONF environment variable not defined"));
  ::setenv("ZEL_QCM_CONF", dir_.file("absent").c_str(), 1);
  EXPECT_EQ(-1, config.getParamKeyList(entries));
  EXPECT_TRUE(log.has("Did not find " + dir_.file("absent")));
  ::setenv("ZEL_QCM_CONF", dir_.path().c_str(), 1);
  EXPECT_EQ(0, config.getParamKeyList(entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
