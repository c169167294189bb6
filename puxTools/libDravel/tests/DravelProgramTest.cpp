// The dravel program as an operator meets it: whole standard output and standard
// error, exit status and the log file, one child process per case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Compared character by character with what the program prints, so a changed option or help text
// has to be changed here as well.
const char* const kUsageBody =
    "Usage: dravel [options]\n"
    "  -H, --help\n"
    "  -v, --version\n"
    "  -t, --type <h[header] or r[aw_fits] or p[roc_calib]>\n"
    "  -S, --synchro\n"
    "  -d, --date <in YYYY-MM-DD>\n"
    "  -m, --mode <a[ll] or s[ervice] or c[alib] or l[ist]>\n"
    "  -l, --list <name of the list>\n"
    "  -o, --outpath <complete outpath>\n"
    "  -c, --config-file <configuration file name>\n"
    "  -p, --dp_id <Datapackage Id>\n"
    "  -w, --where <where clause>\n"
    "  -s, --date_from <in YYYY-MM-DD>\n"
    "  -e, --date_to <in YYYY-MM-DD>\n"
    "  -L, --log_level <0(FATAL)-5(TRACE)>\n"
    "  -q, --quiet\n";

// The trailer stands on a line of its own below the options. Without a complaint that line holds a
// single blank, which the comparison expects too.
std::string usage(const std::string& trailer = " ") { return kUsageBody + trailer + "\n"; }

struct Result {
  std::string out;
  std::string err;
  int status;
};

// One private set of directories and variables for the program. A test adjusts it with set and
// unset, starts the program with run, and then looks at the returned Result and at log().
class Dravel {
 public:
  Dravel() {
    mkdir(mon().c_str(), 0755);
    mkdir(conf().c_str(), 0755);
    mkdir(dir_.file("home").c_str(), 0700);
    // A readable configuration file is there from the start; a test of a missing one points
    // PUX_CONFIG_DIR somewhere else.
    testsupport::writeFile(conf() + "/dravel.cfg",
                           "KESMO clusters: arc1:7777\nProduct to download: ALL\n"
                           "Enable extension downloading: N\n"
                           "Enable broken template shifting: N\n");
    env_ = {{"PUX_MON_DIR", mon()}, {"PUX_CONFIG_DIR", conf()}, {"HOME", dir_.file("home")}};
  }

  std::string mon() const { return dir_.file("mon"); }
  std::string conf() const { return dir_.file("conf"); }
  std::string log() const {
    struct stat st;
    const std::string path = mon() + "/dravel.log";
    return stat(path.c_str(), &st) == 0 ? testsupport::readFile(path) : "<none>";
  }
  void set(const std::string& name, const std::string& value) { env_[name] = value; }
  // The name has to leave env_ and also join unset_, which run passes on as the variables to
  // remove. A later set does not take it off unset_ again.
  void unset(const std::string& name) {
    env_.erase(name);
    unset_.push_back(name);
  }

  // Runs of one object share the directories and therefore the log file; only the output files are
  // numbered, out0 and err0 for the first run, out1 and err1 for the second.
  Result run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"dravel"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess::Options options;
    const std::string n = std::to_string(runs_++);
    options.outputPath = dir_.file("out" + n);
    options.errorPath = dir_.file("err" + n);
    options.environment = env_;
    options.unsetEnvironment = unset_;
    // Values left in the environment of whoever starts the tests would change the outcome, for
    // example by letting a use case be created. They are removed unless the test itself has set
    // them.
    for (const char* name : {"PUX_HDR_DIR", "PUX_RAW_DIR", "PUX_FILE_NAME", "PUX_OFFSET",
                             "MCAL_INSTRUMENT", "ZEL_DRAVEL_DB_SERVER", "TECH_PROG_ID"})
      if (!env_.count(name)) options.unsetEnvironment.push_back(name);
    options.workingDirectory = dir_.path();
    // The real program path replaces the placeholder name. The program echoes this path, which is
    // why echo starts with the same macro.
    argv[0] = DRAVEL_PROGRAM;
    testsupport::ChildProcess child(argv, options);
    Result r;
    // The output files are complete only once the child has ended, so the wait comes before both
    // reads.
    r.status = child.wait();
    r.out = testsupport::readFile(options.outputPath);
    r.err = testsupport::readFile(options.errorPath);
    return r;
  }

 private:
  testsupport::TempDir dir_{"dravelprog"};
  std::map<std::string, std::string> env_;
  std::vector<std::string> unset_;
  int runs_ = 0;
};

// The command line as the program prints it without -q: the path and the arguments joined by
// single blanks, with no quoting, and a line break.
std::string echo(const std::vector<std::string>& args) {
  std::string line = DRAVEL_PROGRAM;
  for (const std::string& a : args) line += " " + a;
  return line + "\n";
}

// A leading '=' in out means that the rest is the whole standard output. "=" alone therefore
// expects nothing at all, while "" expects just the echoed command line.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // after the command-line echo unless it starts with '='
  std::string err;
};

// Every row ends with status 0 and reaches no use case: PUX_HDR_DIR is unset, so a
// use case would say it was not instanciated.
TEST(DravelCommandLine, OptionsChecksAndTexts) {
  const std::string typeMissing = usage("Data type [-th | -tr | -tp] is missing, - exit - ");
  // Usage asked for, or shown for want of arguments, goes to standard output; usage after a
  // complaint goes to standard error. A bad option does not stop the parsing: "-x -v" complains
  // and still prints the version.
  const std::vector<Case> cases = {
      {"no arguments", {}, "=" + usage(), ""},
      {"help", {"-t", "h", "-H"}, "=" + usage(), ""},
      {"version after a bad option",
       {"-x", "-v"},
       "=\ndravel version 1.6.3\n\n",
       "dravel: unknown option -x.\n"},
      {"header long form kept", {"-t", "header"}, "", "\nIn services return"},
      {"header attached", {"-th"}, "", "\nIn services return"},
      {"type rejected",
       {"-t", "hea"},
       "",
       "\nType:hea not relevant - value h/header/r/raw_fits/p/proc_calib shall be entered - \n" +
           usage()},
      {"bad date", {"-t", "h", "-d", "2001-13-01"}, "", "\nIncorrect Date entered\n" + usage()},
      {"future date", {"-t", "h", "-d", "2999-01-01"}, "", "\nIncorrect Date entered\n" + usage()},
      {"impossible date",
       {"-t", "h", "-d", "2999-02-30"},
       "",
       "\nIncorrect Date entered\n" + usage()},
      {"mode s refused: service has no one-letter form",
       {"-t", "r", "-m", "s"},
       "",
       "\nMode:s not relevant - value all/service/calib/select/list shall be entered - \n" +
           usage()},
      {"quiet anywhere", {"-th", "-q"}, "=", "\nIn services return"},
      {"quiet bundled", {"-qth"}, "=", "\nIn services return"},
      {"config file ignored", {"-c", "x", "-t", "h"}, "", "\nIn services return"},
      {"long names and prefix", {"--ty=h", "--quiet"}, "=", "\nIn services return"},
      {"ambiguous prefix", {"--date_", "-th"}, "", "dravel: ambiguous option --date_.\n" + usage()},
      {"options end at --",
       {"--type", "h", "--", "-q"},
       "",
       "dravel: unexpected argument \"-q\".\n" + usage()},
      {"positional word",
       {"-t", "h", "stray"},
       "",
       "dravel: unexpected argument \"stray\".\n" + usage()},
      {"type missing", {"-q"}, "=", typeMissing},
      {"raw without date or list",
       {"-t", "r"},
       "",
       "Date shall be given with the dataType and with the relevant format\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, so that no log file or variable carries over from the row before.
    Dravel d;
    const Result r = d.run(c.args);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test. "=" becomes "",
    // and "" becomes the echo of the arguments.
    const std::string out = c.out.rfind('=', 0) == 0 ? c.out.substr(1) : echo(c.args) + c.out;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The option under test comes last, so nothing follows that could be taken as its value. The type
// is already given by -th, which leaves the missing value as the reason for the complaint.
TEST(DravelCommandLine, MissingValuesNameTheOption) {
  // Each text is made of the option letter, the long name with its value description, and the
  // complaint, as in "Option:l:list <name of the list> - List not entered - ".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-t",
       "Option:t:type <h[header] or r[aw_fits] or p[roc_calib]> - Data type (h/r/p) not entered "
       "- "},
      {"-d", "Option:d:date <in YYYY-MM-DD> - Date not entered - "},
      {"-m",
       "Option:m:mode <a[ll] or s[ervice] or c[alib] or l[ist]> - Mode "
       "(all/service/calib/select/list) not entered - "},
      {"-l", "Option:l:list <name of the list> - List not entered - "},
      {"-o", "Option:o:outpath <complete outpath> - complete outpath not entered - "},
      {"-c", "Option:c:config-file <configuration file name> - Configuration file not entered - "},
      {"-p", "Option:p:dp_id <Datapackage Id> - dp_id not entered - "},
      {"-w", "Option:w:where <where clause> - where clause not provided - "},
      {"-s", "Option:s:date_from <in YYYY-MM-DD> - date_from not provided - "},
      {"-e", "Option:e:date_to <in YYYY-MM-DD> - date_to not provided - "},
      {"-L", "Option:L:log_level <0(FATAL)-5(TRACE)> - log_level not provided - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Dravel d;
    const Result r = d.run({"-th", c.first});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, echo({"-th", c.first}));
    EXPECT_EQ(r.err, "\n" + c.second + "\n" + usage());
    // Logged once the default log exists, after the loop: the earlier line reaches no file.
    EXPECT_EQ(d.log().find(c.second), std::string::npos);
  }
}

TEST(DravelCommandLine, LogLevels) {
  struct Level {
    const char* value;
    bool traced;      // the level line reaches the file
    bool infoLogged;  // the command line reaches the file
  };
  // Level 5 lets both lines through, and 3 only the command line. 7, -1 and abc leave both out, as
  // 0 does, and none of these values stops the run: it still gets as far as the guard's message.
  for (const Level& l :
       {Level{"5", true, true}, Level{"3", false, true}, Level{"0", false, false},
        Level{"7", false, false}, Level{"-1", false, false}, Level{"abc", false, false}}) {
    SCOPED_TRACE(l.value);
    Dravel d;
    const Result r = d.run({"-L", l.value, "-th"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "\nIn services return");
    const std::string log = d.log();
    // Both sides are truth values, so one comparison covers the rows that expect the line and
    // those that expect its absence.
    EXPECT_EQ(log.find("Log level set to ZEL_TRACE_LOG_LEVEL") != std::string::npos, l.traced)
        << log;
    EXPECT_EQ(log.find("dravel -L") != std::string::npos, l.infoLogged) << log;
  }
  // Without -L the command line is logged at INFO, and -q silences the echo on standard output but
  // not the log record. The level is padded to five characters in the file.
  Dravel d;
  d.run({"-th", "-q"});
  EXPECT_NE(d.log().find("[INFO ] " DRAVEL_PROGRAM " -th -q"), std::string::npos) << d.log();
}

// The monitoring directory is checked before the options are answered: even -H prints no usage,
// just the complaint on standard error.
TEST(DravelCommandLine, NoMonitoringDirectoryEvenForHelp) {
  Dravel d;
  d.unset("PUX_MON_DIR");
  const Result r = d.run({"-H"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "The environment variable PUX_MON_DIR has not been set up, no logs - exit -\n");
}

TEST(DravelDispatch, GuardStopsBeforeTheConfiguration) {
  Dravel d;
  // This directory has no configuration file. Had the program looked for it before the guard,
  // standard error would name it, as the ConfigurationFile test shows.
  d.set("PUX_CONFIG_DIR", d.mon() + "/none");
  // The where clause and the two dates are free text here, and no complaint about "any" or "text"
  // as a date is expected.
  const Result r = d.run({"-qth", "-w", "x", "-s", "any", "-e", "text"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\nIn services return");
}

TEST(DravelDefaults, ListAndOutpath) {
  {
    Dravel d;
    // Raw frames with a list need an output path; the refusal goes to standard error with the
    // usage and also to the log.
    const Result r = d.run({"-t", "r", "-l", "night.lst"});
    EXPECT_EQ(r.err, "\nThe outpath is not given - exit -\n" + usage());
    EXPECT_NE(d.log().find("The outpath is not given - exit -"), std::string::npos);
  }
  // The list is always under the monitoring directory; no use case can be created here.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-t", "r", "-l", "night.lst", "-o", "/x"}, "File :@/night.lst used\n"},
      {{"-t", "r", "-l", "/abs/night.lst", "-o", "/x"}, "File :@//abs/night.lst used\n"},
      {{"-t", "r", "-o", "/x"}, "\nDefault master_list:master_list under PUX_MON_DIR used\n"},
  };
  for (const auto& c : cases) {
    Dravel d;
    // '@' in a row marks the place of the monitoring directory, whose path is known only once this
    // row's Dravel exists. An absolute list name is appended like any other, which gives the
    // double slash in the second row.
    std::string expected = c.second;
    const size_t at = expected.find('@');
    // The master_list row has no '@' and stays as it is.
    if (at != std::string::npos) expected.replace(at, 1, d.mon());
    // With a value set here, run leaves PUX_OFFSET in the child's environment instead of removing
    // it.
    d.set("PUX_OFFSET", "0");
    const Result r = d.run(c.first);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, echo(c.first) + expected);
    // The log is searched for the console text without its line breaks. For the master_list row,
    // start 1 and length size - 2 cut the newline at both ends; for the File rows, start 0 and the
    // same length also leave off the final "d", which still identifies the record.
    EXPECT_NE(d.log().find(expected.substr(expected[0] == '\n' ? 1 : 0, expected.size() - 2)),
              std::string::npos)
        << d.log();
    // The same request once more with -q: both the echo and the line about the list disappear from
    // standard output.
    std::vector<std::string> quiet = c.first;
    quiet.push_back("-q");
    EXPECT_EQ(d.run(quiet).out, "");
  }
}

TEST(DravelDefaults, ConfigurationFile) {
  {
    Dravel d;
    d.unset("PUX_CONFIG_DIR");
    // Calibrations pass the guard without a date or list, so -tp alone is enough to get as far as
    // the configuration.
    const Result r = d.run({"-qtp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "The environment variable PUX_CONFIG_DIR has not been set up - exit - \n");
  }
  {
    Dravel d;
    // The variable is set but leads to no file, which gives a message different from that of the
    // unset variable and naming the full path.
    d.set("PUX_CONFIG_DIR", d.mon() + "/none");
    const Result r = d.run({"-qtp"});
    EXPECT_EQ(r.status, 0);
    const std::string text =
        "Configuration file " + d.mon() + "/none/dravel.cfg not readable - exit - ";
    EXPECT_EQ(r.err, "\n" + text + "\n");
    EXPECT_NE(d.log().find(text), std::string::npos);
  }
}

// Each use case is asked for and fails for want of its environment, which names it.
TEST(DravelDispatch, UseCaseChosenByTypeAndOptions) {
  // Headers lead to CDCBusinessLogic, raw frames by date to UC2, raw frames by list to UC3 and
  // calibrations to UC4. Adding -S does not change the use case chosen for raw frames.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-qth", "-p", "X", "-d", "2001-01-01"}, "CDCBusinessLogic"},
      {{"-qtr", "-d", "2001-01-01"}, "CDCBusinessLogicUC2"},
      {{"-qtr", "-d", "2001-01-01", "-S"}, "CDCBusinessLogicUC2"},
      {{"-qtr", "-l", "a", "-o", "/x"}, "CDCBusinessLogicUC3"},
      // Headers with a list demand no output path.
      {{"-qth", "-l", "night.lst"}, "CDCBusinessLogic"},
      {{"-qtp"}, "CDCBusinessLogicUC4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    Dravel d;
    const Result r = d.run(c.first);
    EXPECT_EQ(r.status, 0);
    const std::string text = c.second + " not instanciated\n";
    // Needed before the subtraction below: with a shorter text the unsigned difference would wrap
    // round and substr would throw instead of reporting a failed check.
    ASSERT_GE(r.err.size(), text.size()) << r.err;
    // Only the end of standard error is compared, so other messages may come first. The blank
    // after the name keeps CDCBusinessLogic from matching CDCBusinessLogicUC2.
    EXPECT_EQ(r.err.substr(r.err.size() - text.size()), text) << r.err;
    EXPECT_NE(d.log().find(c.second + " not instanciated"), std::string::npos);
  }
}

TEST(DravelDispatch, GroupReadableCredentialsAreReported) {
  Dravel d;
  // This is the file .dbrc in the directory that HOME names, reached by way of the monitoring
  // directory.
  const std::string dbrc = d.mon() + "/../home/.dbrc";
  testsupport::writeFile(dbrc, "ZEBSRV observations user secretpw x\n");
  // Read permission for the group is the condition that the program has to report.
  chmod(dbrc.c_str(), 0640);
  const Result r = d.run({"-qth"});
  EXPECT_EQ(r.status, 0);
  ASSERT_NE(r.err.find('\n'), std::string::npos) << r.err;
  // The first line is the report about the file, whose wording is left open; what follows it must
  // be the guard's message and nothing else.
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "\nIn services return");
  // The password from the file must appear neither on standard error nor in the log.
  EXPECT_EQ(r.err.find("secretpw"), std::string::npos);
  EXPECT_EQ(d.log().find("secretpw"), std::string::npos);
}

}  // namespace
