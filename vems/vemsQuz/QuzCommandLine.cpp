/*
 * Reads the argument list two at a time into a QuzOptions. Each pair is offered first to the
 * shared subscriber options and, if they do not take it, matched against the few options handled
 * here. Once the pairs are done the options are settled as a whole, and the task name is built
 * from the id.
 */
#include "QuzCommandLine.h"

#include <cstdio>
#include <cstdlib>

#include "merrowMessages.h"
#include "vemsSubscriberOptions.h"

namespace {

const char* const USAGE =
    "\nUsage: quz [command_line_option]*\n\nCommand line options:\n     -subscribe "
    "<user@host:/dir>\n     -quzhost   <host>\n     -quzid     <string>\n     -quzdata   <dir>\n "
    "    -polldir   <dir>\n     -baddir    <dir>\n     -logpath   <dir>\n     -checkcmd  <fits "
    "check command>\n     -id        <string>\n     -backlog   {1|0}\n     -backsince "
    "<YYYY-MM-DD>\n     -backto    <YYYY-MM-DD>\n     -filetype  {ALL | FITS | PAF | LOG | "
    "OTH}\n     -logdb     {1|0}\n     -verbose   {0|1|2}\n     -use-threads {0|1}\n     "
    "-version\n";

int usage() { return error(USAGE, "", 0); }

}  // namespace

int parseQuzOptions(int argc, const char* const* argv, QuzOptions& o) {
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    // Tested before the value is looked up, so -version needs no value and ends parsing at once:
    // in "-version x -nosuch" the unknown option is never reached.
    if (option == "-version") {
      std::printf("quz: version: %s\n", "4.3.7");
      o.version = true;
      return 0;
    }
    // An option at the end has no value: nothing past the arguments is read.
    if (i + 1 >= argc) return usage();
    const std::string value = argv[i + 1];
    if (vemsTakeSubscriberOption(option, value, o)) continue;
    if (option == "-checkcmd") {
      o.checkCommand = value;
    } else if (option == "-filetype") {
      if (!vemsFileType(value, o.fileType)) {
        fmt_error("Invalid argument %s for -filetype option", value.c_str());
        return usage();
      }
    } else if (option == "-use-threads") {
      // Text that is not a number counts as 0, so only a non-zero number turns threads on.
      o.useThreads = std::atoi(value.c_str()) != 0;
    } else {
      return usage();
    }
  }
  if (!vemsSettleSubscriberOptions(o)) return usage();
  o.taskName = vemsTaskName("QUZ", o.id, 254);
  return 0;
}
