/*
 * Checks how the scheduler's configuration is read from the command line and an ini file. Each
 * table case writes its own ini file, runs initConfig in a child process and compares the exit
 * status and captured output with what the case lists. The child prints a few resulting values in
 * a fixed form, so settings can be checked through the same text as the log lines. Separate tests
 * cover a missing file section, the parameter tables themselves and lookups under a wrong name or
 * type.
 */
#include "TarvexConfig.h"

#include <gtest/gtest.h>

#include <iostream>

#include "TarvexTestSupport.h"
#include "ZelProperties.h"

using namespace testsupport;

namespace {

// Compared character for character as part of the output, so a change to the program's help text,
// even in its spacing, has to be repeated here.
const char* const USAGE =
    "TARVEX USAGE\n"
    "\n"
    "    tarvex OPTIONS\n"
    "\n"
    "Mandatory options:\n"
    "-c FILENAME\n"
    "--configuration FILENAME\n"
    "    Specifies the path to the Tarvex configuration file.\n"
    "\n"
    "Additional options:\n"
    "-h\n"
    "--help\n"
    "    Print usage information and configuration file options.\n"
    "\n"
    "Long-format options may be abbreviated to their shortest unique form.\n"
    "\n";

// Runs initConfig in a child on the given arguments ("$INI" stands for the file);
// on success the child also prints a few values as "VALUE name=value" lines.
ChildOutcome runConfig(std::vector<std::string> args, const fs::path& ini) {
  // A child process is used because a run may end the process itself, as the help option does. The
  // lambda's return value becomes the exit status that the cases check.
  return runInChild([&]() {
    ZelProperties::instance();
    std::vector<std::string> words = {"tarvex"};
    for (const std::string& arg : args) words.push_back(arg == "$INI" ? ini.string() : arg);
    // The pointers refer into words, so they are collected after its last push_back; growing it
    // later could move the strings and leave them dangling.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    // The terminating null follows the convention for argv and is not counted in the size passed
    // to initConfig.
    argv.push_back(nullptr);
    TarvexConfig config;
    if (config.initConfig(static_cast<int>(words.size()), argv.data()) != 0) return 1;
    // Reached when initConfig returned zero, so a VALUE line in the output also proves that
    // loading succeeded.
    std::cerr << "VALUE ConfigurationFilePath=" << config.getString("ConfigurationFilePath") << "\n"
              << "VALUE ABFileExtension=" << config.getString("ABFileExtension") << "\n"
              << "VALUE ReplicationRequestSubmitterID="
              << config.getString("ReplicationRequestSubmitterID") << "\n"
              << "VALUE SubmissionDirPollingInterval="
              << config.getAceTimeValue("SubmissionDirPollingInterval").sec() << "\n"
              << "VALUE NumABParserTaskThreads=" << config.getUnsignedInt("NumABParserTaskThreads")
              << "\n"
              << "VALUE NumCondorSubmitTaskThreads="
              << config.getUnsignedInt("NumCondorSubmitTaskThreads") << "\n"
              << "VALUE PerformABPrioritisation="
              << (config.getBool("PerformABPrioritisation") ? "T" : "F") << "\n";
    return 0;
  });
}

// One row of the table, filled by position in the braces below, so the order of these fields
// matters.
struct ConfigCase {
  // Also becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> overrides;  // "" removes a key
  // Permission bits of the ini file, written in octal; the leading zero matters.
  int iniMode;
  int exitStatus;
  std::vector<std::string> expected;  // in this order in the output
  // Looked for in the whole output, wherever it might appear.
  std::vector<std::string> absent;
};

// Lets GoogleTest print the case name in failure messages; without it, the parameter would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ConfigCase& c) { return out << c.name; }

class ConfigTable : public ::testing::TestWithParam<ConfigCase> {};

// Runs one row: writes the ini file, starts the child, then checks the exit status, the expected
// texts in order and the texts that must not appear.
TEST_P(ConfigTable, CommandLineAndFile) {
  const ConfigCase& c = GetParam();
  // Must stay alive until the child has finished, as the ini file lies below this directory.
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  SchedulerDirs dirs(root);
  const fs::path ini = root / "tarvex.ini";
  // The file is written for every case, even those whose arguments never name it.
  writeIni(ini, iniValues(dirs, c.overrides), c.iniMode);

  const ChildOutcome outcome = runConfig(c.args, ini);
  EXPECT_EQ(c.exitStatus, outcome.exitStatus) << outcome.output;
  // Each search starts where the last match ended, so the texts must appear in the listed order
  // without overlapping. If a case lists A and then B, output holding B before A fails.
  std::string::size_type from = 0;
  for (const std::string& part : c.expected) {
    const std::string::size_type at = outcome.output.find(part, from);
    // Has to be an assertion that stops the test: after a miss, at is npos, and adding the length
    // to it would wrap round to a meaningless start position.
    ASSERT_NE(std::string::npos, at) << "missing or out of order: " << part << "\n"
                                     << outcome.output;
    from = at + part.size();
  }
  for (const std::string& part : c.absent) {
    EXPECT_EQ(std::string::npos, outcome.output.find(part)) << "unexpected: " << part << "\n"
                                                            << outcome.output;
  }
}

const std::string E = "ERROR [ ";

// The cases fall into groups: defaults and file values, bad or missing parameters, command line
// errors, help, and file access. Some pin down precedence. A file value of 4 for
// NumCondorSubmitTaskThreads still yields 1, because that parameter is fixed, while
// NumABParserTaskThreads takes the file's 3 but falls back to 1 when given "many". With two -c
// options the last one counts. Help wins over a later unknown option and a file that does not
// exist. A file holding the password is accepted with mode 0600 but refused with 0640 or 0644.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigTable,
    ::testing::Values(
        ConfigCase{"NoArguments",
                   {},
                   {},
                   0600,
                   1,
                   {"TarvexConfig::checkCmdLineConfig() - path to configuration file is empty.",
                    "TarvexConfig::initConfig() - command line is incomplete.", USAGE},
                   {"loaded configuration"}},
        ConfigCase{
            "Defaults",
            {"-c", "$INI"},
            {{"ABFileExtension", ""}, {"SubmissionDirPollingInterval", ""}},
            0600,
            0,
            {"TarvexConfig::parseCmdLine() - using configuration file: ",
             "TarvexConfig::readConfigParams() - set parameter \"ABFileExtension\" to default "
             "value.",
             "TarvexConfig::readConfigParams() - read parameter \"SubmissionDir\" from "
             "configuration file.",
             "TarvexConfig::checkFullConfig() - THIS METHOD IS A STUB.",
             "TarvexConfig::initConfig() - configuration complete.", "VALUE ABFileExtension=.ab\n",
             "VALUE SubmissionDirPollingInterval=10\n", "VALUE NumABParserTaskThreads=1\n"},
            {"s3cret-value", "ERROR"}},
        ConfigCase{"FileValuesAndFixedParameters",
                   {"--configuration", "$INI"},
                   {{"SubmissionDirPollingInterval", "30"},
                    {"NumABParserTaskThreads", "3"},
                    {"NumCondorSubmitTaskThreads", "4"},
                    {"ReplicationRequestSubmitterID", "Other"},
                    {"PerformABPrioritisation", "T"}},
                   0600,
                   0,
                   {"VALUE ReplicationRequestSubmitterID=Tarvex\n",
                    "VALUE SubmissionDirPollingInterval=30\n", "VALUE NumABParserTaskThreads=3\n",
                    "VALUE NumCondorSubmitTaskThreads=1\n", "VALUE PerformABPrioritisation=F\n"},
                   {}},
        ConfigCase{
            "BadOptionalValueFallsBack",
            {"-c", "$INI"},
            {{"NumABParserTaskThreads", "many"}, {"DBProblemPausePeriod", "5s"}},
            0600,
            0,
            {"ERROR [ ",
             "Value 5s for unsigned integer property DBProblemPausePeriod has trailing garbage",
             "set parameter \"DBProblemPausePeriod\" to default value.",
             "Can't parse value many for unsigned integer property NumABParserTaskThreads",
             "set parameter \"NumABParserTaskThreads\" to default value.",
             "VALUE NumABParserTaskThreads=1\n"},
            {}},
        ConfigCase{"MandatoryMissing",
                   {"-c", "$INI"},
                   {{"DBPassword", ""}},
                   0600,
                   1,
                   {"TarvexConfig::readConfigParams() - mandatory parameter \"DBPassword\" could "
                    "not be read from "
                    "configuration file.",
                    "TarvexConfig::readConfigFile() - error reading configuration parameters of "
                    "type std::string.",
                    "TarvexConfig::initConfig() - unable to load configuration from file.",
                    "WARNING: TarvexConfig::printConfigFileHelp() IS A STUB."},
                   {"\"DBTableName\"", "SubmissionDirPollingInterval", "TARVEX USAGE"}},
        ConfigCase{
            "SecondConfigurationWins",
            {"-c", "/nonexistent/first.ini", "-c", "$INI"},
            {},
            0600,
            0,
            {"using configuration file: /nonexistent/first.ini", "VALUE ConfigurationFilePath=/"},
            {"VALUE ConfigurationFilePath=/nonexistent"}},
        ConfigCase{"UniquePrefixOfLongOption",
                   {"--conf", "$INI"},
                   {},
                   0600,
                   0,
                   {"configuration complete."},
                   {}},
        ConfigCase{"MissingArgument",
                   {"-c"},
                   {},
                   0600,
                   1,
                   {"TarvexConfig::parseCmdLine() - option \"c\" requires an argument.",
                    "Command line option \"c\" requires an argument.\n\n" + std::string(USAGE),
                    "TarvexConfig::initConfig() - command line parsing failed."},
                   {}},
        ConfigCase{"UnknownShortOption",
                   {"-x", "-c", "$INI"},
                   {},
                   0600,
                   1,
                   {"TarvexConfig::parseCmdLine() - option \"x\" not recognised.",
                    "Command line option \"x\" not recognised.\n\n" + std::string(USAGE)},
                   {"using configuration file"}},
        ConfigCase{
            "UnknownLongOption",
            {"-c", "$INI", "--bogus"},
            {},
            0600,
            1,
            {"option \"bogus\" not recognised.", "Command line option \"bogus\" not recognised."},
            {}},
        ConfigCase{"NonOption",
                   {"-c", "$INI", "stray"},
                   {},
                   0600,
                   1,
                   {"TarvexConfig::parseCmdLine() - command line should not contain non-options.",
                    "Command line should not contain non-options.\n\n" + std::string(USAGE)},
                   {}},
        ConfigCase{
            "HelpEndsAtOnce",
            {"-c", "/nonexistent.ini", "--help", "--bogus"},
            {},
            0600,
            0,
            {"usage information requested.",
             std::string(USAGE) + "WARNING: TarvexConfig::printConfigFileHelp() IS A STUB.\n",
             "Tarvex: exiting normally."},
            {"not recognised", "unable to open configuration file"}},
        ConfigCase{"MissingFile",
                   {"-c", "/nonexistent/tarvex.ini"},
                   {},
                   0600,
                   1,
                   {"TarvexConfig::readConfigFile() - unable to open configuration file.",
                    "unable to load configuration from file."},
                   {}},
        ConfigCase{"PasswordFileReadableByOthers",
                   {"-c", "$INI"},
                   {},
                   0644,
                   1,
                   {"holds \"DBPassword\" but is readable by group or others",
                    "unable to load configuration from file."},
                   {"s3cret-value", "read parameter"}},
        ConfigCase{"PasswordFileReadableByGroup",
                   {"-c", "$INI"},
                   {},
                   0640,
                   1,
                   {"holds \"DBPassword\" but is readable by group or others"},
                   {"s3cret-value"}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// The file exists and can be read, but its section has another name. This must be refused just
// like a missing file, and with a message that names the section.
TEST(TarvexConfig, MissingSectionIsRefused) {
  const TempDir rootTemp("tarvexTest");
  const fs::path root(rootTemp.path());
  const fs::path ini = root / "other.ini";
  // DBServer is a real parameter name, yet it sits under [Other], so it must not be picked up.
  writeFile(ini.string(), "[Other]\nDBServer=x\n");
  const ChildOutcome outcome = runConfig({"-c", "$INI"}, ini);
  EXPECT_EQ(1, outcome.exitStatus);
  EXPECT_NE(std::string::npos,
            outcome.output.find("TarvexConfig::readConfigFile() - unable to open configuration "
                                "file section \"[Tarvex]\"."));
}

// A parameter that neither the file can set nor a default fills could never get a value, so each
// entry of the four tables must have at least one of the two.
TEST(TarvexConfig, TablesKeepTheirInvariant) {
  // Adding or removing a string parameter means changing this number as well.
  EXPECT_EQ(20u, TarvexConfig::numStringParams);
  for (const auto& p : TarvexConfig::stringParams)
    EXPECT_TRUE(p.configurable || p.hasDefault) << p.name;
  for (const auto& p : TarvexConfig::aceTimeValueParams)
    EXPECT_TRUE(p.configurable || p.hasDefault) << p.name;
  for (const auto& p : TarvexConfig::unsignedIntegerParams)
    EXPECT_TRUE(p.configurable || p.hasDefault) << p.name;
  for (const auto& p : TarvexConfig::boolParams)
    EXPECT_TRUE(p.configurable || p.hasDefault) << p.name;
}

// A misspelt parameter name is a programming error and ends the process instead of returning a
// made-up value. The DeathTest suffix makes GoogleTest run this suite ahead of the others.
TEST(TarvexConfigDeathTest, UnknownParameterNameAborts) {
  TarvexConfig config;
  // The pattern is a regular expression matched against the child's error output, so brackets and
  // dots are escaped, with the backslash doubled for the string literal.
  EXPECT_DEATH(config.getString("NoSuchParameter"),
               "FATAL .*TarvexConfig::getString\\(\\) - parameter \"NoSuchParameter\" could not be "
               "found\\.");
  // This name does exist, but as a string parameter. Each getter looks in the table of its own
  // type, so asking for it as an unsigned integer fails like an unknown name.
  EXPECT_DEATH(config.getUnsignedInt("ConfigurationFilePath"),
               "TarvexConfig::getUnsignedInt\\(\\) - parameter \"ConfigurationFilePath\" could not "
               "be found\\.");
  // The pattern may match any part of the output, so the start of the message is enough here and
  // in the next check.
  EXPECT_DEATH(config.getAceTimeValue("X"),
               "TarvexConfig::getAceTimeValue\\(\\) - parameter \"X\"");
  EXPECT_DEATH(config.getBool("X"), "TarvexConfig::getBool\\(\\) - parameter \"X\"");
}

}  // namespace
