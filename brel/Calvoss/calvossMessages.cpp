// Calvoss's message table and its place in the skeleton.
#include "calvoss.h"
#include "toolGlobals.h"

// Gives the shared tool skeleton what is particular to this program: its name, its versions, its
// numbered texts and the numbers to use for common failures. The other Calvoss sources pick a text
// by number through formatMessage and pass the values for its placeholders. Most of the negative
// numbers are also returned as exit statuses, so a number changed here has to change where it is
// used as well.
const char* const CALVOSS_VERSION = "Calvoss version 1.4";
const char* const CALVOSS_LONG_VERSION =
    "Calvoss version 1.4\n"
    "Volume mount recorder: records where a removable volume is mounted.\n"
    "Libraries: libcaddis, libmuskett, libdrover, libgelder.";

namespace {
// The placeholders have to agree in type and order with the arguments at each formatMessage call:
// text 5 takes two strings and six integers. Its widths match the rules in texts 3 and 4, with
// names padded or cut to 30 characters and types to 10, so the three change together.
const MSG mfsoMsgs[] = {
    {9, "Calvoss handling signal."},
    {8, "Quit Calvoss."},
    {7,
     "Usage: Calvoss -u <volume> [options] - Un-mount the volume.\n"
     "       Calvoss [options] <path>      - Mount MFS at the path.\n"
     "\n"
     "                 [-a <archive>]        - Archive MFS belongs too\n"
     "                 [-d <date>]           - Date volume was created\n"
     "                                         (YYYY/MM/DD HH:MM:SS).\n"
     "                 [-t <volumeType>]     - File system type on volume\n"
     "                                         (MD, CD, or DVD)\n"
     "                 [-v]                  - Verbose mode.\n"
     "                 [-V]                  - Print version and exit."},
    {6, "%s"},
    {5, "%-30.30s   %-10.10s   %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d"},
    {4, "------------------------------   ----------   -------------------"},
    {3,
     "           NAME                     TYPE         CREATION DATE\n"
     "------------------------------   ----------   -------------------"},
    {2, "Volume %s mounted at %s."},
    {1, "Volume %s unmounted."},
    {0, "Calvoss has successfully complete."},
    {-1, "Error: the AD library has reported an error."},
    {-2, "Erorr: Invalid archive name %s"},
    {-3, "Error: the Hulm db library has reported an error."},
    {-4, "Error: Unable to open log file '%s'.\n"},
    {-5, "Error: memory allocation failure."},
    {-6, "Error: the MFS library has reported an error."},
    {-7, "Error: There were %d volumes found in the DB matching %s."},
    {-8, "Error: No default archive found."},
    {-9, "Error: There is no volume named %s in the MFS archive."},
    {-10,
     "Error: There is no volume in archive %s with label %s,\n       volume type %s and creation "
     "date %s."},
    {-12, "Error: Command line usage error."},
};
}  // namespace

// The values go by position, so their order has to follow the fields of TOOL_DESCRIPTION. The
// number of messages is computed from the table and needs no care when a text is added.
const TOOL_DESCRIPTION toolDescription = {
    "Calvoss", CALVOSS_VERSION, "mfso", mfsoMsgs, sizeof mfsoMsgs / sizeof mfsoMsgs[0], MFSO_QUIT,
    -1,  // library
    -3,  // database wrapper
    -3,  // DB-Library
    -3,  // already running (no check)
    -4,  // after message -9999
    -5,  // memory
    9,   // "handling signal."
    9,   // exit status after a signal
};
