// zellogd's command line as operators meet it: the exact screen and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// The screen is spelled out here instead of being taken from displayUsage, so a change to its text
// or spacing fails the test.
std::string usage() {
  return "\n"
         "zellogd: the ZELLog archive demon, v1.2\n\n"
         "Usage: zellog [-v] -server <server_name> \n"
         "           -user <user_name> -password <user_password>\n"
         "           -db <database_name> -msgfifo <pipe_file_path>\n"
         "           [-verbose {0|1}]\n"
         "           -syslogCommand \"<syslogd_start_com>\"\n"
         "\n  where:\n"
         "        -v: displays usage screen and version\n"
         "        -verbose {0|1}: verbose level\n"
         "        server_name: name of the SYBASE server\n"
         "        user_name: account on the SYBASE server\n"
         "        user_password: password for user account\n"
         "        database_name: name of the database\n"
         "        pipe_file_path: full path to message FIFO\n"
         "        syslogd_start_com: command and argumants to start\n"
         "\t\t\tsyslogd, typically '/sbin/init.d/syslogd start'\n"
         "            Note: command and args must be in quotes.\n"
         "\n";
}

// The second line end is the one say adds to a text that already ends in one.
const std::string MISSING = "Missing command line parameters\n\n";

// Puts the program's path in front of the arguments and returns the exit status; the printed text
// goes to output.
int run(std::vector<std::string> args, std::string* output, const std::string& input = "") {
  args.insert(args.begin(), ZELLOGD_BIN);
  return testsupport::runProgram(args, input, output);
}

// Status 1 means the command line was refused. Status 4 means it was accepted and the daemon then
// stopped at a FIFO it could not open, so no case needs a database.
TEST(ZellogdCommandLine, ScreensAndStatuses) {
  // Has all six required options, with a FIFO path that does not exist so that an accepted line
  // still ends quickly.
  const std::vector<std::string> full = {"-server",
                                         "S",
                                         "-user",
                                         "U",
                                         "-password",
                                         "P",
                                         "-db",
                                         "logdb",
                                         "-msgfifo",
                                         "/nonexistent/fifo",
                                         "-syslogCommand",
                                         "true"};
  // Appends to the complete set, so the added words alone account for the outcome.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = full;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  // Errors met while parsing show the usage screen twice, once with their own message and once
  // after MISSING. The line that only lacks -syslogCommand shows it once, because no single option
  // was at fault. In the database name case parsing stops before -server is read.
  const struct {
    std::vector<std::string> args;
    std::string output;
    int status;
  } cases[] = {
      {{"-v"}, usage() + MISSING + usage(), 1},
      {{"-server"}, "Missing server name.\n\n" + usage() + MISSING + usage(), 1},
      {with({"-verbose"}), "Missing verbose level.\n\n" + usage() + MISSING + usage(), 1},
      {{"-bogus", "x"}, "Invalid command line option:-bogus\n\n" + usage() + MISSING + usage(), 1},
      {{"-server", "S", "-user", "U", "-password", "P", "-db", "logdb", "-msgfifo", "/f"},
       MISSING + usage(),
       1},
      {{"-db", "x;drop table t", "-server", "S"},
       "Invalid database name.\n\n" + usage() + MISSING + usage(),
       1},
      {with({"-verbose", "2"}),
       "Invalid verbose level.\n\n" + std::string("") + "error: can not open", 4},
      {with({"-verbose", "1"}),
       "ZELLogger Parameters:\n SYBASE Server: S\n Database Name: logdb\n User Name    : U\n"
       " Password     : ********\n Pipe/fifo    : /nonexistent/fifo\n Verbose level: 1\n",
       4},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(c.status, run(c.args, &output)) << c.args.front();
    if (c.status == 4) {
      // The expected text is cut at "error:" and must open the output. For "-verbose 2" that
      // leaves "Invalid verbose level." and its empty line, which shows that a bad level is
      // reported without ending the run. A text without "error:" is compared in full, as find then
      // gives npos and substr keeps everything.
      EXPECT_EQ(0u, output.find(c.output.substr(0, c.output.find("error:")))) << output;
      EXPECT_NE(std::string::npos,
                output.find(" error: can not open /nonexistent/fifo for reading.\n"))
          << output;
    } else {
      // A refused line must print this and nothing more.
      EXPECT_EQ(c.output, output) << c.args.front();
    }
  }
}

TEST(ZellogdCommandLine, OnlyAnIdentifierNamesTheDatabaseAndAPasswordCanComeFromStdin) {
  std::string output;
  // The next word is the value as it stands, but it qualifies a table in SQL.
  EXPECT_EQ(1, run({"-db", "-user", "-server", "S"}, &output));
  // "-user" became the value of -db and was refused for its leading dash.
  EXPECT_EQ(0u, output.find("Invalid database name.\n\n"));
  // The "-" makes the daemon take "secret" from standard input. Verbose level 1 is needed because
  // it prints the parameters, the place where the password could show.
  EXPECT_EQ(4, run({"-server", "S", "-user", "U", "-password", "-", "-db", "logdb", "-msgfifo",
                    "/nonexistent", "-syslogCommand", "true", "-verbose", "1"},
                   &output, "secret\n"));
  EXPECT_EQ(std::string::npos, output.find("secret"));
  // The mask has eight asterisks for this six-letter password as for the one-letter one above, so
  // it does not tell the length.
  EXPECT_NE(std::string::npos, output.find(" Password     : ********\n"));
}

}  // namespace
