// Pemdrik's message table and its place in the skeleton.
#include "pemdrik.h"
#include "toolGlobals.h"

// The extern declaration in pemdrik.h gives this constant external linkage; a const at namespace
// scope would otherwise be visible in this file alone.
const char* const PEMDRIK_VERSION = "Pemdrik version 1.5";
// Repeats the version number, so it has to change together with PEMDRIK_VERSION. The main function
// puts it in the start options beside message number 4, whose format is a bare "%s".
const char* const PEMDRIK_LONG_VERSION =
    "Pemdrik version 1.5\n"
    "Removable-volume ingestion: records removable volumes and their files in the\n"
    "archive directory.\n"
    "Libraries: libcaddis, libmuskett, libpress, libcrannock, libdrover, libgelder.";

namespace {
// Callers pick a message by its number, and their arguments must match its format in order and
// type: message 1 takes the volume name, then the file count, then the kilobytes. Several negative
// numbers are also the status returned, such as -7 from openLog and -15 for a volume that fails
// verification.
const MSG miMsgs[] = {
    {11, "Invalid archive name %s"},
    {10, "%s\t%10d - Inserted"},
    {9, "Pemdrik handling signal."},
    {8, "Volume %s not re-ingested."},
    {7, "Quit at user's request."},
    {6, "Volume already exists in the archive with the name '%s'."},
    {5,
     "Usage: Pemdrik [options] [<path> ...]                              \n"
     "                 [ -a <archive> ] - Archive to add the media's     \n"
     "                                    contents to.                   \n"
     "                 [-b]             - Run in batch mode. NOTE: -a, -t\n"
     "                                    and <path> must be specified.  \n"
     "                 [-r]             - Don't prompt on re-ingest.     \n"
     "                 [-t CD|DVD|MD ]  - Media type to be ingested.     \n"
     "                 [-v]             - Verbose mode.                  \n"
     "                 [-u]             - Uncompress files               \n"
     "                 [-V]             - Print version and exit.        "},
    {4, "%s"},
    {3, "Volume inserted has the volume id '%s'."},
    {2, "%s - Inserted"},
    {1, "%s\t%d\t%10d\t - Updated"},
    {-1, "Error: Fatal error occured in ad library."},
    {-3, "Error: Bad prompt type '%s', was passed to promptUser."},
    {-4, "Error: SYBASE database reported an error."},
    {-5, "Error: Hulm Database library reported an error."},
    {-6, "Error: Maximum ad file ID length of %d characters was exceeded by file: %s"},
    {-7, "Error: Unable to open log file '%s'.\n"},
    {-8, "Error: Out of memory."},
    {-9, "Error: mfs library reported and error."},
    {-10, "Error: Maximum ad path length of %d characters was exceeded by file: %s"},
    {-11, "Error: press library reports an error on file %s."},
    {-13, "Error: command line usage error."},
    {-14, "Error: Invalid file system format: %s.  Should be one of MD, CD or DVD."},
    {-15, "Error: Volume '%s' not verified."},
};
}  // namespace

// The values are matched to the fields by position, so their order must follow TOOL_DESCRIPTION.
// The two database codes are easily swapped: -5 belongs to the wrapper and -4 to DB-Library. The
// message count is computed from the table, so a new entry needs no change here.
const TOOL_DESCRIPTION toolDescription = {
    "Pemdrik", PEMDRIK_VERSION, "mi", miMsgs, sizeof miMsgs / sizeof miMsgs[0], MI_QUIT,
    -1,  // library
    -5,  // database wrapper
    -4,  // DB-Library
    -5,  // already running (no check)
    -7,  // after message -9999
    -8,  // memory
    9,   // "handling signal."
    9,   // exit status after a signal
};
