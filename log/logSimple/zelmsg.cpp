// zelmsg: sends one log message from the command line to the system log (or only
// to standard output with -nolog).
#include <cstdio>
#include <cstring>
#include <string>

#include "zellog.h"

namespace {

const int VERSION = 1;
// The information screen prints this limit as a number of its own, so both have to change
// together.
const size_t MAX_TEXT = 160;

// The text is passed as an argument and not as the format, so a line such as "above 90% full"
// prints its percent sign as it stands.
void say(const char* text) { std::printf("%s\n", text); }

void usageScreen() {
  std::printf("zelmsg v%d Command line tool for ZELLog Message generation.\n", VERSION);
  say("");
  say("Usage: zelmsg [-host <hostname>] [-component <component>]");
  say("            [-priority pLevel] [-nolog]");
  say("            [-label <label>] [-v] [-info] -msg <message text>");
  say("  where:");
  say("    pLevel is one of: Emergency, Alert, Critical, Error,");
  say("                       Warning, Notice, Info, Debug");
  say("    -info: displays information about the standard ZELMessage.");
  say("    -v: displays this screen and exits.");
  say("    -nolog: writes the message to stdout, but does not log it.");
  say("    -msg: all parameters after this are taken as message text.");
  say("");
}

void infoScreen() {
  say("");
  std::printf("The ZEL Message: %s\n", zellogGetVersionString());
  say("");
  say(" ZEL Messages have the following parameters:");
  say("");
  say("     - date and time of message generation");
  say("     - priority of message (see below).");
  say("     - address of sender (alpha-numeric strings containing no white spaces):");
  say("         - host name where application is executing,");
  say("         - component name (typically the application name),");
  say("         - label (distinguishes applications of the same name");
  say("           and/or different components within an application).");
  say("     - message (a single line of ASCII text).");
  say(" A ZEL Message has the following format:");
  say("");
  say("   DD/MM/YYYY HH:MM:SS [PRIORITY] HOST COMPONENT LABEL MESSAGE");
  say("");
  say(" For example:");
  say("");
  say("   02/03/2009 01:12:45 [Warning] wvgoff tarvex scheduler staging area above 90% full");
  say("   02/03/2009 01:13:02 [Error] wvgoff muToFcAgent copy retrieval of frame failed");
  say("");
  say(" Maximum lengths for fields in a messages are as follows:");
  std::printf("     Max host name length:\t%d\n", 15);
  std::printf("     Max component length:\t%d\n", 25);
  std::printf("     Max label length:\t\t%d\n", 25);
  std::printf("     Max message text length:\t%d\n", 160);
  say("");
  say(" Possible priority levels are:");
  say("     Emergency, Alert, Critical, Error,");
  say("     Warning, Notice, Info, Debug");
  say("");
  say(" For more information, please see syslog Unix Manual Page");
  say("");
}

// The words after -msg joined with single blanks, at most MAX_TEXT characters.
std::string messageText(int argc, char** argv, int first) {
  // The caller makes sure that first is a valid index. An empty word counts like any other and
  // still gets its blank.
  std::string text = argv[first];
  // Stops once the text has 160 characters, as further words would be cut anyway. The last word
  // added may overshoot: 150 characters, a blank and a word of 20 make 171, which the resize below
  // trims to 160.
  for (int i = first + 1; i < argc && text.size() <= MAX_TEXT - 1; ++i) {
    text += " ";
    text += argv[i];
  }
  if (text.size() > MAX_TEXT) text.resize(MAX_TEXT);
  return text;
}

}  // namespace

// Reads the options from left to right and touches the logger's settings only after all of them
// have been accepted, so a bad command line sends nothing. The first option that ends the program
// wins: "-v" before a wrong option shows the usage screen and returns 1. Negative results reach a
// script as 254 or 255.
int main(int argc, char** argv) {
  int priority = zellogGetDefaultPriority();
  if (argc < 2) {
    usageScreen();
    return -2;
  }
  const char* host = nullptr;
  const char* component = nullptr;
  const char* label = nullptr;
  bool logging = true;
  std::string text;
  for (int i = 1; i < argc; ++i) {
    // A std::string makes the comparisons below compare characters and not pointers.
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches no branch and falls through to the
    // invalid parameter error. The value itself is not examined, so "-host -v" makes "-v" the host
    // name.
    const bool hasNext = i + 1 < argc;
    if ((arg == "-host" || arg == "-component" || arg == "-label") && hasNext) {
      (arg == "-host" ? host : arg == "-component" ? component : label) = argv[++i];
      continue;
    }
    if (arg == "-nolog") {
      logging = false;
      continue;
    }
    if (arg == "-priority" && hasNext) {
      // The index moves past the value only after it has been accepted, so the error message can
      // still use i + 1.
      if (zellogStringToPriority(argv[i + 1], &priority) < 0) {
        std::printf("Error: unknown priority: %s\n", argv[i + 1]);
        usageScreen();
        // A script must see that nothing was sent.
        return -1;
      }
      ++i;
      continue;
    }
    if (arg == "-info") {
      infoScreen();
      return 1;
    }
    if (arg == "-v") {
      usageScreen();
      return 1;
    }
    // Ends the option loop, since everything after -msg is text, even words that look like
    // options.
    if (arg == "-msg" && hasNext) {
      text = messageText(argc, argv, i + 1);
      break;
    }
    std::printf("Error: Invalid parameter: %s\n\n", argv[i]);
    usageScreen();
    return -1;
  }
  // Reached both when -msg is missing, as in "zelmsg -nolog", and when its words add up to
  // nothing.
  if (text.empty()) {
    say("Error: Zero length message text.");
    usageScreen();
    return -2;
  }
  // The message call below takes only the text, so its priority and sender have to be in place as
  // defaults first. Names that were not given are left to the library.
  zellogSetDefaultPriority(priority);
  if (host != nullptr) zellogSetDefaultHost(host);
  if (component != nullptr) zellogSetDefaultComponent(component);
  if (label != nullptr) zellogSetDefaultLabel(label);
  if (logging) {
    // The threshold is set to this message's own priority, so that even a Debug message is logged.
    zellogSetLowestLoggedPriority(priority);
    zellogInitialize(ZELLOG_STDOUT | ZELLOG_LOGMESSAGES, 0);
  } else {
    zellogInitialize(ZELLOG_STDOUT, 0);
  }
  // The fixed format keeps a "%" in the user's text from being read as a directive.
  zellogMessage("%s", text.c_str());
  return 0;
}
