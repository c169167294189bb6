// The command line: parsing against a table, typed values, the help of a table; and
// the option table of all modes as the first parse sees it.
#include "PackageConfig.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "ObsProgPackageSyb.h"
#include "PackerProgram.h"
#include "PackerStop.h"
#include "PackerTestSupport.h"

namespace {

using corvanetest::commandLine;
using corvanetest::standardOutput;
using Option = PackageConfig::OptionStruct;
using Table = std::map<std::string, Option>;

// A small table for the parser tests. The last flag of an entry tells whether the option takes a
// value: it is false for add, so -a stands alone, and true for the dated options and wait.
Table createLike() {
  Table t;
  t["starttime"] = Option('s', "<t>", true, true, "start");
  t["endtime"] = Option('e', "<t>", false, true, "end");
  t["wait"] = Option('w', "<minutes>", false, true, "wait");
  t["add"] = Option('a', "", true, false, "add files flag");
  // Words that belong to no option are collected under this key, and getArgString reads them back.
  t[PackageConfig::NON_OPTIONAL_ARG] = Option(' ', "<run id(s)>", true, true, "runs");
  return t;
}

// A word starting with a dash is not accepted as a value, so -w -5 fails just as -s -e does. The
// message has a space before the newline when another word follows, and none when the line ends.
// Unknown options do not stop the parse: both are reported. A successful result counts options
// plus plain words, here 2 + 2 = 4.
TEST(PackageConfigTest, ParsingAsATable) {
  const struct {
    std::vector<std::string> words;
    int result;
    const char* output;
  } cases[] = {
      {{}, -1, ""},
      {{"-s", "-e"}, -1, "-s requires an argument \n"},
      {{"-w", "-5", "R1"}, -1, "-w requires an argument \n"},
      {{"-e"}, -1, "-e requires an argument\n"},
      {{"-q", "--bogus", "R1"}, -1, "q is not a valid option\nbogus is not a valid option\n"},
      {{"R1", "-s", "2010-03-05", "R2", "-a"}, 4, ""},
  };
  for (const auto& c : cases) {
    PackageConfig config = commandLine(c.words);
    // The table is built anew for each case because initConfig can write into it, as the option
    // codes in a later test show.
    Table table = createLike();
    int result = 0;
    EXPECT_EQ(c.output, standardOutput([&] { result = config.initConfig(table); }))
        << c.words.size();
    EXPECT_EQ(c.result, result) << c.output;
  }
}

TEST(PackageConfigTest, ValuesAndArguments) {
  PackageConfig config = commandLine({"-e", "2010-03-06", "R1", "--endtime", "2010-03-05T12:00:00",
                                      "-w", "12abc", "-s", "abc", "R2", "--wait=7"});
  Table table = createLike();
  // Five options, with repeats counted, and two plain words give 7.
  ASSERT_EQ(7, config.initConfig(table));
  std::string first;
  std::vector<std::string> all;
  EXPECT_EQ(0, config.getString("endtime", first));
  // A repeated option keeps its values in command-line order. The single-string form returns the
  // first, the vector form returns them all.
  EXPECT_EQ("2010-03-06", first);
  EXPECT_EQ(0, config.getString("endtime", all));
  EXPECT_EQ((std::vector<std::string>{"2010-03-06", "2010-03-05T12:00:00"}), all);
  EXPECT_EQ(0, config.getArgString(all));
  EXPECT_EQ((std::vector<std::string>{"R1", "R2"}), all);
  // A flag that takes no value has no string to return, so the call fails.
  EXPECT_EQ(-1, config.getString("add", first));

  testsupport::LogCapture log;
  int minutes = 0;
  // Leading digits are enough: 12abc reads as 12, while abc has none and fails. The later --wait=7
  // does not matter, since the first value is used.
  EXPECT_EQ(0, config.getInt("wait", minutes));
  EXPECT_EQ(12, minutes);
  EXPECT_EQ(-1, config.getInt("starttime", minutes));
  EXPECT_TRUE(log.has("ERROR [ ")) << log.text();
  EXPECT_TRUE(log.has("Value abc is not correct \n")) << log.text();

  double mjd = 0;
  // Preset to true so that the false below proves the call sets it. A plain date gives a whole
  // day, 55261.0, and false; a value with a time of day, such as noon on 5 March, gives 55260.5
  // and true.
  bool utc = true;
  EXPECT_EQ(0, config.getTime("endtime", mjd, utc));
  EXPECT_DOUBLE_EQ(55261.0, mjd);
  EXPECT_FALSE(utc);
  EXPECT_EQ(-1, config.getTime("starttime", mjd, utc));
  EXPECT_TRUE(log.has("The time value abc is not correct"));
  EXPECT_EQ(-1, config.getTime("wait", mjd, utc));
  PackageConfig timed = commandLine({"-s", "2010-03-05T12:00:00"});
  ASSERT_EQ(1, timed.initConfig(table));
  EXPECT_EQ(0, timed.getTime("starttime", mjd, utc));
  EXPECT_DOUBLE_EQ(55260.5, mjd);
  EXPECT_TRUE(utc);
}

// The entries come from the real option table, so a change to their texts shows up here. Mandatory
// options are printed before additional ones, and within each group they follow the alphabetical
// order of the map keys, not of the short letters.
TEST(PackageConfigTest, HelpOfTheContentTableAndTheProgramName) {
  Table content;
  for (const auto& entry : ObsProgPackageSyb::allOptionTable()) {
    if (entry.first == "pid" || entry.first == "dir" || entry.first == "content" ||
        entry.first == "logname" || entry.first == "verbose" || entry.first == "dbalias")
      content.insert(entry);
  }
  // Both the directory and the lt- prefix that libtool puts on uninstalled programs are dropped
  // from the name shown.
  PackageConfig config = commandLine({}, "/opt/packer/.libs/lt-CorvaneSrv");
  const std::string help = standardOutput([&] { config.displayHelp(content); });
  EXPECT_EQ(
      "Usage : CorvaneSrv -c -d <dir> -p <identifier> [-b <alias>] [-l <logfile>] "
      "[-v <0,1 or 2>] \n\n"
      "Mandatory options:\n"
      "--content or -c\n\tpackage content list flag\n"
      "--dir or -d <dir>\n\tstaging area where the package is stored\n"
      "--pid or -p <identifier>\n\tpackage identifier\n"
      "\nAdditional Options:\n"
      "--dbalias or -b <alias>\n\tdatabase alias to retrieve database connection parameters "
      "(BRELREP as default)\n"
      "--logname or -l <logfile>\n\tname of the log file (standard output as default)\n"
      "--verbose or -v <0,1 or 2>\n\tverbose level (0 as default)\n",
      help);
  EXPECT_EQ("Usage : CorvaneSrv ", standardOutput([] {
                                     commandLine({}, "bin/CorvaneSrv").displayHelp(Table());
                                   }).substr(0, 19));
}

TEST(PackageConfigTest, TableOfAllOptionsGivesCodesToLongOnlyOptions) {
  Table all = ObsProgPackageSyb::allOptionTable();
  // In getopt notation a letter followed by a colon takes a value, so b does and a does not; the
  // leading colon makes a missing value distinguishable from an unknown option. The version option
  // has no letter and is absent.
  EXPECT_EQ(":acb:d:e:f:hl:m:n:p:x:rs:uv:w:", PackageConfig::shortOptions(all));
  PackageConfig config = commandLine({"--version", "--help"});
  // The parse must run before the checks below, because it writes the codes into the table: 0 for
  // the plain-argument entry and 1 for version.
  EXPECT_EQ(2, config.initConfig(all));
  EXPECT_EQ(0, all[PackageConfig::NON_OPTIONAL_ARG].shortName_);
  EXPECT_EQ(1, all["version"].shortName_);
  int flag = 0;
  // Unlike getString, getInt works on a given flag and yields 1.
  EXPECT_EQ(0, config.getInt("version", flag));
  EXPECT_EQ(1, flag);
  // After the codes, a help of the same table shows the option in its long form.
  Table versionOnly{{"version", all["version"]}};
  EXPECT_NE(std::string::npos,
            standardOutput([&] { config.displayHelp(versionOnly); }).find("[--version] "));
}

// The longest accepted name has 28 characters, the 26 letters plus 12; one more is refused.
// Slashes, a leading dot, percent signs and control characters are refused as well, while dots
// inside a name are allowed.
TEST(PackageConfigTest, PackageNamesThatCannotBecomePathsOrFormats) {
  for (const char* good : {"np7", "075.B-0123", "a_b-c.d", "abcdefghijklmnopqrstuvwxyz12"})
    EXPECT_EQ("", ObsProgPackageSyb::packageNameProblem(good)) << good;
  for (const char* bad :
       {"", "a/b", "..", ".hidden", "np%s", "a\tb", "a\nb", "abcdefghijklmnopqrstuvwxyz123"})
    EXPECT_NE("", ObsProgPackageSyb::packageNameProblem(bad)) << bad;
}

}  // namespace

namespace {

// The global package pointer must be null here. The sequence then still prints its progress lines
// but ends with the failure text and -1.
TEST(EndOfProgramTest, WithoutAPackageTheSequenceReportsFailure) {
  ASSERT_EQ(nullptr, ppackageToBeBuilt);
  int result = 0;
  EXPECT_EQ(
      "End of Program requested\nData storage being performed, please wait\nEnd of operation "
      "failed\n",
      standardOutput([&] { result = runEndOfProgramSequence(); }));
  EXPECT_EQ(-1, result);
}

// The request comes from a second thread after 50 milliseconds, while this one sleeps. The
// 30-second bound is wide enough for a slow machine yet shows that the sleep was cut short.
TEST(EndOfProgramTest, StopRequestWakesTheSleepAndTheFirstSignalWins) {
  const auto begin = std::chrono::steady_clock::now();
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PackerStop::request(SIGTERM);
    PackerStop::request(SIGINT);
  });
  PackerStop::sleepFor(60);
  // Joining first ensures that both requests have been made, so the check below really shows that
  // SIGINT did not replace SIGTERM. A thread still joinable when destroyed would also end the
  // process.
  signaller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_EQ(SIGTERM, PackerStop::requested());
}

}  // namespace
