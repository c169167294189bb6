/*
 * Turns the command line into one KesmoClientRequest with getopt_long. The short string, the long
 * table and the switch must be kept in step. Exactly one action is accepted, while a repeated
 * value option replaces the earlier value. Checks on the line as a whole run after the loop, so
 * the order of options does not matter. On failure the request may be partly filled.
 */
#include "KesmoClientOptions.h"

#include <cstdlib>

// A colon marks an option that takes a value. There is no leading colon, so getopt_long reports a
// missing value as '?', the same as an unknown option.
const char* const kesmoClientShortOptions = "r:a:R:si:v:o:S:t:m:nLh";

// The flag pointers are null, so getopt_long returns the last column. --help has its own value
// because -h asks for the short page and --help for the long one.
const struct option kesmoClientLongOptions[] = {
    {"retrieve", required_argument, nullptr, 'r'},
    {"archive", required_argument, nullptr, 'a'},
    {"restore", required_argument, nullptr, 'R'},
    {"status", no_argument, nullptr, 's'},
    {"file-id", required_argument, nullptr, 'i'},
    {"version", required_argument, nullptr, 'v'},
    {"output", required_argument, nullptr, 'o'},
    {"servers", required_argument, nullptr, 'S'},
    {"timeout", required_argument, nullptr, 't'},
    {"mime-type", required_argument, nullptr, 'm'},
    {"no-versioning", no_argument, nullptr, 'n'},
    {"licence", no_argument, nullptr, 'L'},
    {"help", no_argument, nullptr, KESMO_OPT_HELP},
    {"man-daemon", no_argument, nullptr, KESMO_OPT_MAN_DAEMON},
    {nullptr, 0, nullptr, 0},
};

namespace {

bool setAction(KesmoClientRequest& request, KesmoClientRequest::Action action, std::string& error) {
  // Repeating the same action is refused as well, so "-s -s" fails.
  if (request.action != KesmoClientRequest::NONE) {
    error = "only one of -r, -a, -R, -s, -L, -h, --help, --man-daemon may be given";
    return false;
  }
  request.action = action;
  return true;
}

bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  // The whole text must be a number: "3x" fails, while "1e1" gives 10.
  return end != text && *end == '\0';
}

}  // namespace

bool parseKesmoClientOptions(int argc, char** argv, KesmoClientRequest& request,
                             std::string& error) {
  using R = KesmoClientRequest;
  // getopt keeps its state in globals: resetting optind lets another parse start at the first
  // argument, and clearing opterr stops getopt printing its own messages. Two threads must not
  // parse at once.
  optind = 1;
  opterr = 0;
  int opt;
  while ((opt = getopt_long(argc, argv, kesmoClientShortOptions, kesmoClientLongOptions,
                            nullptr)) != -1) {
    double number = 0;
    switch (opt) {
      case 'r':
      case 'a':
      case 'R':
        if (!setAction(request,
                       opt == 'r'   ? R::RETRIEVE
                       : opt == 'a' ? R::ARCHIVE
                                    : R::RESTORE,
                       error))
          return false;
        request.subject = optarg;
        break;
      case 's':
        if (!setAction(request, R::STATUS, error)) return false;
        break;
      case 'L':
        if (!setAction(request, R::LICENCE, error)) return false;
        break;
      case 'h':
        if (!setAction(request, R::SHORT_PAGE, error)) return false;
        break;
      case KESMO_OPT_HELP:
        if (!setAction(request, R::LONG_PAGE, error)) return false;
        break;
      case KESMO_OPT_MAN_DAEMON:
        if (!setAction(request, R::DAEMON_PAGE, error)) return false;
        break;
      case 'i':
        request.fileId = optarg;
        break;
      case 'v':
        // The cast drops a fraction and the comparison notices: 2.0 is accepted as 2, 2.5 is
        // refused.
        if (!parseNumber(optarg, number) || number != static_cast<int>(number)) {
          error = std::string("invalid version ") + optarg;
          return false;
        }
        request.version = static_cast<int>(number);
        break;
      case 'o':
        request.output = optarg;
        break;
      case 'S':
        request.servers = optarg;
        break;
      case 't':
        if (!parseNumber(optarg, number)) {
          error = std::string("invalid time-out ") + optarg;
          return false;
        }
        request.timeout = static_cast<float>(number);
        break;
      case 'm':
        request.mimeType = optarg;
        break;
      case 'n':
        request.noVersioning = true;
        break;
      default:
        error = "unknown option or missing value: " + std::string(argv[optind - 1]);
        return false;
    }
  }
  if (optind < argc) {
    error = std::string("unexpected argument ") + argv[optind];
    return false;
  }
  if (request.action == R::NONE) {
    error = "no action given (-r, -a, -R or -s)";
    return false;
  }
  // Tested here rather than at -R, since -i may come later on the line.
  if (request.action == R::RESTORE && request.fileId.empty()) {
    error = "-R needs -i FILE_ID";
    return false;
  }
  return true;
}
