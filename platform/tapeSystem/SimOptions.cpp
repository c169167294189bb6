/*
 * Turns the command line into option fields, scanning left to right and stopping at the first
 * error or help request. The defaults that depend on the base directory are filled in after the
 * scan, because --base may come after other options.
 */
#include "SimOptions.h"

#include <cstdlib>

const char* SimOptions::usage() {
  return "Usage: tapeSystemSim --base DIR [options]\n"
         "Stand-in tape system: polls DIR as the tape library's shared directory.\n"
         "  in/N.lab            label file of data file in/N: the file goes into the vault\n"
         "                      under its global key and in/.usr/N.lab.OK answers (or\n"
         "                      in/.usr/N.lab.ERR when the key is to fail)\n"
         "  request/R.req       each listed global key is delivered from the vault to\n"
         "                      out/<link name>; keys that cannot be delivered get one\n"
         "                      line \"ERR <reason> <global key> undeliverable\" in\n"
         "                      request/R.req.ERR\n"
         "\n"
         "  --base DIR          the shared directory (in, in/.usr, request, out are created)\n"
         "  --vault DIR         where archived files are kept (default DIR/.vault)\n"
         "  --state DIR         the simulator's own files (default DIR/.sim)\n"
         "  --poll SECONDS      pause between passes (default 0.5)\n"
         "  --once              one pass, then exit\n"
         "  --fail-key KEY      archiving and delivery of this global key fail (repeatable)\n"
         "  --help              this text\n";
}

int SimOptions::parse(int argc, char** argv, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Returns before the check for --base, so --help works alone.
    if (option == "--help" || option == "-h") return 1;
    if (option == "--once") {
      once = true;
      continue;
    }
    // Tested before the name is recognised: an unknown option in last place is reported as needing
    // a value.
    if (i + 1 >= argc) {
      error = "option " + option + " needs a value";
      return -1;
    }
    // The next argument is taken whatever it looks like: "--base --once" sets base to "--once".
    const std::string value = argv[++i];
    if (option == "--base") {
      base = value;
    } else if (option == "--vault") {
      vault = value;
    } else if (option == "--state") {
      state = value;
    } else if (option == "--poll") {
      // strtod leaves end at the first character it did not use, so "0.5s" stops at the "s" and is
      // rejected, as are 0 and negative pauses.
      char* end = nullptr;
      poll = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || poll <= 0) {
        error = "invalid --poll " + value;
        return -1;
      }
    } else if (option == "--fail-key") {
      failKeys.insert(value);
    } else {
      error = "unknown option " + option;
      return -1;
    }
  }
  if (base.empty()) {
    error = "--base is required";
    return -1;
  }
  // With --base /t these become /t/.vault and /t/.sim; a directory given explicitly is kept.
  if (vault.empty()) vault = base + "/.vault";
  if (state.empty()) state = base + "/.sim";
  return 0;
}
