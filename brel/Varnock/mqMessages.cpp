// Varnock's message table and its place in the skeleton.
#include "mqVersion.h"
#include "toolGlobals.h"

// The same words open MQ_LONG_VERSION as a separate literal, so a new version number has to be
// entered in both. toolDescription hands on this short form.
const char* const MQ_VERSION = "Varnock version 3.2";
// The adjacent literals join into one string of three lines. There is no newline at the end, so
// whoever prints it has to supply one if it is wanted.
const char* const MQ_LONG_VERSION =
    "Varnock version 3.2\n"
    "Media queueing: packs the registered files of a media request into units of its\n"
    "media type and queues them for preparation.";

namespace {

// Each entry pairs a number with a printf format, and the arguments at the call must match it in
// count and type, which the compiler can't check through the table. Message 22, for example, takes
// a text, a double and a long, so listTree passes the file name, dataBlocks and a date cast to
// long. "%%" prints one percent sign. The negative numbers double as return codes: mqInit prints
// -12 and returns -12. The options in message 24 also stand in message 2, which adds -force,
// -rollback, -content and -V, so a change to a shared option belongs in both.
const MSG mqMsgs[] = {
    {25, "Completed queuing %s: %s. Media is %4.2f%% full."},
    {24,
     "Usage: [options]                                                   \n"
     "      [ -i <media ID> ]      - A valid media ID integer.           \n"
     "      [-date <bool>]         - If <bool> is 'Y' then use file dates\n"
     "                               when sorting.  If <bool> is 'N' then\n"
     "                               do not use file dates.              \n"
     "      [-pack <bool>]         - If <bool> is 'Y' then pack the media\n"
     "                               as dense as possible. If <bool> is  \n"
     "                               'N' then stop choosing files as soon\n"
     "                               as the first file does not fit.     \n"
     "      [-size <bool>]         - If <bool> is 'Y' then use file sizes\n"
     "                               when sorting.  If <bool> is 'N' then\n"
     "                               do not use file sizes.              \n"
     "      [-num_units <integer>] - Number of media units to process.   \n"
     "      [-v]                   - Verbose mode.                       \n"},
    {23,
     "Warning: Command-line arguments and database arguments conflict.\n"
     "         command line: %s\n"
     "         database:      %s"},
    {22, "\t%s -- SIZE: %.0f DATE: %ld"},
    {20, "Force-queuing %s:     %s. %4.2f%% full."},
    {19, "Varnock handling signal."},
    {18, "No db media files available to queue for media ID : %d."},
    {17,
     "Not able to queue %s:  %s. Media only %4.2f%% full.\n"
     "There is %d unit(s) of media left to queue.  Try using the\n"
     "option '-pack y', '-force' option, or lowering the threshold to \n"
     "queue the data."},
    {16, "There are only %d units that can be rolled back."},
    {15, "Preparing to queue %s: %s."},
    {14, "======================================================================\n"},
    {13,
     "\n\n    Full Directory Tree structure\n"
     "======================================================================"},
    {12, "======================================================================\n"},
    {11,
     "\n\n    CONTENTS of Media Unit %s\n"
     "======================================================================"},
    {10, "Beginning queuing %s: %s."},
    {9, "Quit a user's request."},
    {8, "Beginning rollback of queuing %s: %s."},
    {7, "Rollback of queuing %s: %s complete."},
    {6,
     "**********************************************************************\n"
     "%s -- TREE SIZE: %.0f -- FILE SIZE: %.0f -- DATE: %ld"},
    {5,
     "**********************************************************************\n"
     "%s -- Date: %ld -- SPLIT: %s"},
    {2,
     "Usage: Varnock -i <media ID> [options]                             \n"
     "       -i <media ID>         - A valid media ID integer.           \n"
     "      [-date <bool>]         - If <bool> is 'Y' then use file dates\n"
     "                               when sorting.  If <bool> is 'N' then\n"
     "                               do not use file dates.              \n"
     "      [-pack <bool>]         - If <bool> is 'Y' then pack the media\n"
     "                               as dense as possible. If <bool> is  \n"
     "                               'N' then stop choosing files as soon\n"
     "                               as the first file does not fit.     \n"
     "      [-size <bool>]         - If <bool> is 'Y' then use file sizes\n"
     "                               when sorting.  If <bool> is 'N' then\n"
     "                               do not use file sizes.              \n"
     "      [-num_units <integer>] - Number of media units to process.   \n"
     "      [-force]               - Force queue partial units of media. \n"
     "      [-rollback]            - rollback a previous queuing operation.\n"
     "      [-content]             - generate a file with the unit content.\n"
     "      [-v]                   - Verbose mode.                       \n"
     "      [-V]                   - Print version and exit."},
    {1, "%s"},
    {0, "Successful execution."},
    {-1, "Error: AM library error."},
    {-2, "Error: Invalid argument parsing type `%d`."},
    {-3, "Error: Data stage for %d: %s."},
    {-4, "Error: SYBASE DB library error."},
    {-5, "Error: Hulm DB library error."},
    {-6, "Error: Database argument usage error: %s."},
    {-7, "Error: File size is larger then the media, `%s', size for file\n\t%s"},
    {-8, "Error: Actual file size does not match database entry for file\n\t%s."},
    {-9, "Error: Bad format string: "},
    {-10, "Error: Invalid media type '%s' for media ID: %d."},
    {-11, "Error: Memory allocation failure."},
    {-12, "Error: No database entry for media ID : %d."},
    {-13, "Error: Unable to remove `%s' from tree `%s'."},
    {-14, "Error: There are no units to roll back."},
    {-15, "Error: Varnock or Olgrane already running.\nOnly one is permitted per media ID."},
    {-17, "Error: in system call `%s'."},
    {-18, "Error: Bad tree type given: `%d'."},
    {-19, "Error: Command line usage error."},
};

}  // namespace

// The initialisers are positional and must keep the order of the structure's fields. The numbers
// are entries of mqMsgs, so renumbering a message there means changing it here, and also where the
// code writes it out, such as -1 in amError and -11 in both memoryError functions. The element
// count is computed, so an added message needs no change here. mqMsgs is local to its namespace
// block, and this description is how other code gets at it.
const TOOL_DESCRIPTION toolDescription = {
    "Varnock", MQ_VERSION, "mq", mqMsgs, sizeof mqMsgs / sizeof mqMsgs[0],
    9,    // quit status
    -1,   // am library
    -5,   // database wrapper
    -4,   // DB-Library
    -15,  // already running
    -17,  // system call
    -11,  // memory
    19,   // signal message
    0,    // signal status
};
