// Hustrel's message table and its place in the skeleton.
#include "hustrel.h"
#include "toolGlobals.h"

const char* const MC_VERSION = "Hustrel version 1.6";
const char* const MC_LONG_VERSION =
    "Hustrel version 1.6\n"
    "Media unit clean-up: empties the stages of a written media unit and marks its\n"
    "files, the unit and a finished request done.";

namespace {

// Callers pass arguments that must match the row's conversions in order and type: message 10 takes
// a unit name and then an integer ID, as mediaUpdate() supplies them. The negative numbers also
// serve as return values of the clean-up and roll-back functions, so changing one means changing
// the code that returns it. The tests see such a value cut to its low byte, for example -14 as
// 242.
const MSG mcMsgs[] = {
    {10, "Hustrel of unit %s in media request %d successful."},
    {8, "Warning: No MDS directory 'booked' for media ID : %d, unit: %s."},
    {7, "Quit a user's request."},
    {6, "Removed file `%s' from retrieval staging area."},
    {5, "Rollback of cleanup of unit %s in media request %d started."},
    {4, "Rollback of cleanup of unit %s in media request %d complete."},
    {3, "Hustrel handling signal."},
    {2,
     "Usage: Hustrel -i <media ID> -n <unit name> [options]          \n"
     "                       <media ID>    - A valid media ID integer.    \n"
     "                       <unit name>   - A valid media unit name.     \n"
     "                       [-keep]       - Keep files in data staging.  \n"
     "                       [-rollback]   - Rollback a cleanup.          \n"
     "                       [-v]          - Verbose mode.                \n"
     "                       [-V]          - Print version and exit."},
    {1, "%s"},
    {0, "Hustrel has successfully completed."},
    {-1, "Error: in the am library."},
    {-2, "Error: Unable to remove all files from retrieval stage,\n\t%s"},
    {-3, "Error: Data stage for %d: %s."},
    {-4, "Error: in the SYBASE db library."},
    {-5, "Error: in the hulm db library."},
    {-6, "Error: Unable to empty directory `%s'."},
    {-7, "Error: Unable to remove directory `%s'."},
    {-8, "Error: Unable to remove file `%s'."},
    {-9, "Error: Memory allocation failure."},
    {-10, "Error: No db entry for media ID : %d."},
    {-11, "Error: No db entry for media ID : %d, unit: %s."},
    {-12, "Error: Hustrel already running. Only one permitted per media unit."},
    {-13, "Error: in system call `%s'."},
    {-14, "Error: Hustrel cannot process unit with status '%s'."},
    {-16, "Command line usage error."},
};

}  // namespace

// The initialisers are positional, so their order must follow the members of TOOL_DESCRIPTION. The
// row count is computed from mcMsgs, so a new message needs no change here. The numbers given for
// the library, database, lock, system call, memory and signal cases must each keep a row in the
// table above. The quit status 7 is also the exit status the tests expect after -V.
const TOOL_DESCRIPTION toolDescription = {
    "Hustrel", MC_VERSION, "mc", mcMsgs, sizeof mcMsgs / sizeof mcMsgs[0],
    7,    // quit status
    -1,   // am library
    -5,   // database wrapper
    -4,   // DB-Library
    -12,  // already running
    -13,  // system call
    -9,   // memory
    3,    // signal message
    3,    // signal status
};
