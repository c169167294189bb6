// Ferlach's message table and its place in the skeleton.
#include <cstdarg>

#include "ferlach.h"
#include "toolGlobals.h"

// Supplies Ferlach's texts and the description through which the shared skeleton uses them.
// mi_format_message has the skeleton build a message in msg, and mi_print_message sends a text to
// the outlets named by its type flags. libraryFailure joins the two for failed library calls.
const char* const FERLACH_VERSION = "Ferlach version 1.14";
const char* const FERLACH_LONG_VERSION =
    "Ferlach version 1.14\n"
    "Magnetic-disk volume ingestion: brings the archive directory's file rows of\n"
    "magnetic-disk volumes up to date.\n"
    "Libraries: libcaddis, libpress, libdrover, libgelder.";
const char* const FERLACH_USAGE =
    "Usage: Ferlach [options] [volume ...]\n"
    "                [-v]            - Verbose mode.\n"
    "                [-V]            - Print version and exit.\n"
    "                                volumes(s) must be on cmd line.\n";

namespace {
// Callers pass the arguments in the order of an entry's conversions, and the compiler does not
// check this: -11 takes the mount point and then the volume, -13 the volume and then the host.
// Changing an entry means changing its callers.
const MSG miMsgs[] = {
    {9, "Volume %s started."},
    {8, "%s\t%d\t%10d\t - Updated"},
    {7, "Volume %s finished."},
    {6, "Warning: File ID for file `%s' has been truncated."},
    {5, "%s - Inserted."},
    {4, "%s - Removed (from table)."},
    {3, ""},
    {2, "Ferlach handling signal."},
    {1, "%s"},
    {0, "Ferlach has completed successfully."},
    {-1, "Error: Fatal error in ad library."},
    {-2, "Error: Invalid archive name %s"},
    {-4, "Error: Database error, check log file."},
    {-5, "Error: Hulm Database library error, check log file."},
    {-6, "Error: Volume %s not found in archive."},
    {-7, "Error: Unable to read environment variable $HOST."},
    {-8, "Error: Maximum ad file name length of %d characters was exceeded\n       by file : \n%s"},
    {-9, "Error: Unable to open log file '%s'.\n"},
    {-10, "Error: Out of memory."},
    {-11, "Error: Unable to parse the host from %s for volume %s."},
    {-12, "Error: Unable to parse the mount point %s for volume %s."},
    {-13, "Error: Volume %s is mounted remotely on %s. Unable to ingest."},
    {-14, "Error: Path %s for volume %s does not exist or has wrong permissions."},
    {-15, "Error: Maximum ad path length of %d characters was exceeded by\n       file : \n%s"},
    {-16, "Error: The press library reported an error."},
    {-18, "Error: Command-line usage error."},
};
}  // namespace

// Values are matched to the fields by position, so their order must follow TOOL_DESCRIPTION. The
// entry count comes from sizeof, so a message added to the table needs no change here.
const TOOL_DESCRIPTION toolDescription = {
    "Ferlach", FERLACH_VERSION, "mi", miMsgs, sizeof miMsgs / sizeof miMsgs[0],
    0,    // quit status: after -V
    -1,   // library
    -5,   // database wrapper
    -5,   // DB-Library
    -5,   // already running (no check)
    -17,  // after message -9999
    -10,  // memory
    2,    // "handling signal."
    2,    // exit status after a signal
};

void mi_format_message(int status, ...) {
  va_list args;
  va_start(args, status);
  vformatMessage(status, args);
  va_end(args);
}

// The skeleton's printer already flushes the log after each line and clears the text.
void mi_print_message(char* text, int type) { printMessage(text, type); }

// The library's text is printed first and the tool's own message follows as a second one.
// messageStatus selects that message, while status is only handed back: a failed db_open prints
// message -4 and returns -5.
int libraryFailure(char* libraryText, int messageStatus, int status) {
  mi_print_message(libraryText, MSG_LOG | MSG_SCREEN);
  mi_format_message(messageStatus);
  mi_print_message(msg, MSG_LOG | MSG_SCREEN);
  return status;
}
