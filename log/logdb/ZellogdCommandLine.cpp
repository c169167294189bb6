/*
 * Parses the daemon's arguments into settings owned by the caller and prints its usage screen.
 * processCommandLine takes the arguments in pairs, looks each option up in a local table that
 * points at the caller's strings, and stops at the first error. A last check on which required
 * options were seen settles the result. An error found in the loop therefore prints the usage
 * screen twice, a merely absent option once.
 */
#include "ZellogdCommandLine.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <regex>

const char* const versionString = "v1.2";

namespace {

// The database name qualifies the table in every statement: an identifier only.
bool isIdentifier(const std::string& name) {
  // regex_match needs the whole name to fit: one letter or underscore and up to 29 more
  // characters, so 30 at most. "x;drop table t" fails at the semicolon, and an empty name fails
  // too.
  static const std::regex IDENTIFIER("[A-Za-z_][A-Za-z0-9_]{0,29}");
  return std::regex_match(name, IDENTIFIER);
}

// Adds a line end of its own, so a text that already has one is followed by an empty line.
void say(const char* text) { std::printf("%s\n", text); }

struct ValueOption {
  const char* option;
  const char* missing;
  std::string* target;
};

}  // namespace

void displayUsage() {
  say("");
  std::printf("zellogd: the ZELLog archive demon, %s\n\n", versionString);
  say("Usage: zellog [-v] -server <server_name> ");
  say("           -user <user_name> -password <user_password>");
  say("           -db <database_name> -msgfifo <pipe_file_path>");
  say("           [-verbose {0|1}]");
  say("           -syslogCommand \"<syslogd_start_com>\"");
  say("\n  where:");
  say("        -v: displays usage screen and version");
  say("        -verbose {0|1}: verbose level");
  say("        server_name: name of the SYBASE server");
  say("        user_name: account on the SYBASE server");
  say("        user_password: password for user account");
  say("        database_name: name of the database");
  say("        pipe_file_path: full path to message FIFO");
  say("        syslogd_start_com: command and argumants to start");
  say("\t\t\tsyslogd, typically '/sbin/init.d/syslogd start'");
  say("            Note: command and args must be in quotes.");
  say("");
}

int processCommandLine(int argc, char** argv, int& verboseLevel, std::string& serverName,
                       std::string& userName, std::string& passWord, std::string& dbName,
                       std::string& fifoPath, std::string& syslogCommand) {
  serverName.clear();
  userName.clear();
  passWord.clear();
  dbName.clear();
  fifoPath.clear();
  syslogCommand.clear();
  verboseLevel = 0;
  // The row order counts: given is filled by the same index, and the tests for k == 2 and k == 3
  // below mean -password and -db.
  const ValueOption options[] = {
      {"-server", "Missing server name.\n", &serverName},
      {"-user", "Missing user name.\n", &userName},
      {"-password", "Missing password.\n", &passWord},
      {"-db", "Missing database name.\n", &dbName},
      {"-msgfifo", "Missing fifo path.\n", &fifoPath},
      {"-syslogCommand", "Missing syslogCommand.\n", &syslogCommand},
  };
  bool failed = false;
  bool given[6] = {false, false, false, false, false, false};
  // A step consumes an option and the word after it, even a word that begins with a dash.
  for (int i = 1; i < argc && !failed; i += 2) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "-v") {
      displayUsage();
      failed = true;
      break;
    }
    if (option == "-verbose") {
      if (!hasValue) {
        say("Missing verbose level.\n");
        displayUsage();
        failed = true;
      } else if (argv[i + 1][0] == '0') {
        verboseLevel = 0;
      } else if (argv[i + 1][0] == '1') {
        verboseLevel = 1;
      } else {
        // Reported only: parsing goes on with the level set so far, so a lone "-verbose 2" leaves
        // 0.
        say("Invalid verbose level.\n");
      }
      continue;
    }
    bool known = false;
    for (size_t k = 0; k < sizeof options / sizeof options[0]; ++k) {
      if (option != options[k].option) continue;
      known = true;
      if (!hasValue) {
        say(options[k].missing);
        displayUsage();
        failed = true;
        break;
      }
      std::string value = argv[i + 1];
      if (k == 2) {
        if (value == "-") {
          std::getline(std::cin, value);
        } else {
          std::memset(argv[i + 1], 0, std::strlen(argv[i + 1]));
        }
      }
      // Tested before it is stored, so a refused name never reaches dbName.
      if (k == 3 && !isIdentifier(value)) {
        say("Invalid database name.\n");
        displayUsage();
        failed = true;
        break;
      }
      *options[k].target = value;
      // Records that the option was present, not that its value holds text.
      given[k] = true;
    }
    if (!known) {
      std::printf("Invalid command line option:%s\n\n", option.c_str());
      displayUsage();
      failed = true;
    }
  }
  if (!failed) {
    for (bool set : given) failed = failed || !set;
  }
  if (failed) {
    say("Missing command line parameters\n");
    displayUsage();
    return 0;
  }
  return 1;
}
