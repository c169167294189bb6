// Olgrane's message table and its place in the skeleton.
#include "olgrane.h"
#include "toolGlobals.h"

const char* const MI_VERSION = "Olgrane version 2.4";
// Begins with the same line as MI_VERSION, so the two have to change together.
const char* const MI_LONG_VERSION =
    "Olgrane version 2.4\n"
    "Media file ingestion: registers the files of a media request's data stage\n"
    "directory in the media files table.";

namespace {

// The functions use the negative numbers as return values too, and the process ends with their low
// byte: -16 leaves as 240, -3 as 253. Callers pass arguments in the order of the placeholders, so
// changing a text's placeholders means changing its calls; message 5 takes the status character
// before the path.
const MSG miMsgs[] = {
    {12, "File %s is suspended."},
    {11, "Added file %s to files table."},
    {10, "Execution complete."},
    {9, "WARNING: `%s' will have the truncated file ID: %s"},
    {8, "Olgrane handling signal."},
    {7, "Quit a user's request."},
    {6, "Reingesting file %s."},
    {5, "File with status '%c': rm %s"},
    {4, "Removed file %s from files table."},
    {3, "Rollback operation starting."},
    {2,
     "Usage: Olgrane -i <media ID> [ options]\n"
     "                  <media ID>   - A valid media ID integer.     \n"
     "           [-f    <file name>] - File name to be ingested.      \n"
     "           [-full]             - Verify after ingestion.        \n"
     "           [-rollback]         - Remove all files that are not queued.\n"
     "           [-lowerid|-upperId] - File names upper or lower case.\n"
     "           [-v]                - Verbose mode.                  \n"
     "           [-V]                - Print version and exit.        \n"},
    {1, "%s"},
    {0, "Successful execution."},
    {-1, "Error: Could not read file %s."},
    {-2, "Error: ad library reports errors."},
    {-3, "Error: am library reports errors."},
    {-4, "Error: File %s is not a directory or a regular file."},
    {-5, "Error: SYBASE db library reports errors."},
    {-6, "Error: State '%c' on file %s is not a valid state"},
    {-7, "Error: Characteristics of file %s differ from those stored in the database."},
    {-8, "Error: Memory allocation failure."},
    {-9, "Error: Cannot find %s in %s."},
    {-10, "Error: No file %s in Media Request %d."},
    {-11, "Error: Media id %d is not valid."},
    {-12, "Error: File %s not removed."},
    {-13, "Error: Olgrane or Varnock already running.\nOnly one is permitted per media Request."},
    {-14, "Error: Could not re-ingest file %s.\nIt has been assigned to media unit %s."},
    {-15, "Error: in system call `%s'."},
    {-16, "Command line usage error."},
};

}  // namespace

// Ties the shared skeleton to this table. The entries are positional, so their order must match
// TOOL_DESCRIPTION. The table length comes from sizeof, so adding a message needs no change here.
// The quit status 7 is what -V and help end with, and 8 stands twice: as the message printed on a
// signal and as the exit status that follows.
const TOOL_DESCRIPTION toolDescription = {
    "Olgrane", MI_VERSION, "mi", miMsgs, sizeof miMsgs / sizeof miMsgs[0],
    7,    // quit status
    -3,   // am library
    -5,   // database wrapper
    -5,   // DB-Library
    -13,  // already running
    -15,  // system call
    -8,   // memory
    8,    // signal message
    8,    // signal status
};
