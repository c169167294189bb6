/* The command-line client's page of long options. */
#include "kesmoTextPages.h"
#include "kesmoTextTable.h"

/* One entry per line; the entry beginning with "*" ends the table. */
static const char* const longOptionLines[] = {
    "Usage: kesmoClient ACTION [OPTIONS]",
    "",
    "Retrieves, archives, restores and queries files of the archive servers.",
    "Give exactly one action. Each option also has a short form, shown after it;",
    "kesmoClient -h prints the full manual with the short forms.",
    "",
    "Actions:",
    "  --retrieve FILE_ID     (-r) retrieve the archive file FILE_ID into a local",
    "                         file; prints \"retrieved PATH\"",
    "  --archive PATH         (-a) archive the local file PATH; its file id is its",
    "                         name cut before \".fits\"; prints \"archived PATH\"",
    "  --restore PATH         (-R) hand PATH to the archive as a version of the",
    "                         file named by --file-id; prints \"restored ...\"",
    "  --status               (-s) state of the first server that answers, or with",
    "                         --file-id the status of one archive file",
    "  --licence              (-L) print the licence of the client tools",
    "  --help                 print this text",
    "  --man-daemon           print the manual page of the archive server",
    "",
    "Options:",
    "  --file-id FILE_ID      (-i) the archive file for --restore and --status",
    "  --version N            (-v) file version; for --retrieve 0 or none means",
    "                         the latest, for --restore the default is 1",
    "  --output TARGET        (-o) where --retrieve stores the file: an existing",
    "                         directory (default \".\") or DIR/NAME",
    "  --mime-type TYPE       (-m) type sent with --archive",
    "                         (default application/octet-stream)",
    "  --no-versioning        (-n) --archive replaces the latest version instead",
    "                         of adding a new one",
    "  --servers LIST         (-S) the servers, \"host:port,host:port,...\", asked in",
    "                         list order; default: $KESMO_SERVERS",
    "  --timeout SECONDS      (-t) time-out of the whole exchange with one server",
    "                         (default 30; 0 or less waits for ever)",
    "",
    "Servers that cannot be reached are passed over; a retrieval also moves on",
    "when a server does not hold the file. The stored file appears only once it",
    "is complete.",
    "",
    "Results: success on standard output, one line; a failure on standard error",
    "as \"kesmoClient: ACTION failed (CODE): MESSAGE\", MESSAGE starting with a",
    "KESMO_ER_* code.",
    "",
    "Exit status: 0 success; 1 bad argument; 2 no server reachable; 3 time-out;",
    "4 broken exchange; 5 refused; 6 no server holds the file; 7 file or name",
    "rejected; 8 local file error; 9 server failure; 10 command-line error.",
    "",
    "Examples (the servers from $KESMO_SERVERS where --servers is not given):",
    "  kesmoClient --servers arc1:8031 --retrieve ZEB.2026-12-19T01:02:03.456",
    "  kesmoClient --servers arc1:8031,arc2:8031 --timeout 120 \\",
    "      --retrieve frame --version 2 --output /data/in/frame.fits",
    "  kesmoClient --archive /data/out/frame.fits --mime-type image/fits",
    "  kesmoClient --restore /tape/copy.fits --file-id frame --version 3",
    "  kesmoClient --status --file-id frame",
    "  kesmoClient --status",
    "*",
};

/* The first call copies the lines above into the buffer, each followed by a line feed; later calls
   return the same pointer without copying. The usage line has 35 characters and fills 36 bytes,
   and the empty entry after it adds one more line feed, so the third line starts at index 37. A
   change to the table has to keep the tests in step: TextPagesTest expects 54 lines of at most 79
   characters, and ClientPagesTest looks for each long option and, where it has one, its short form
   written as (-x). */
const char* _kesmoManPageX(void) {
  /* Static storage keeps the text valid after the return, which is why the caller can hold the
     pointer without owning it. A line is taken only while the bytes used, its length and its line
     feed stay below 32768, which leaves room for the NUL. */
  static char text[KESMO_TEXT_PAGE_SIZE];
  /* Belongs to this page alone: a flag shared with another page would make the helper skip the
     copying and return an empty buffer here. */
  static int assembled = 0;
  /* The size is taken here, where text is still an array; inside the helper it is a pointer and
     sizeof would give the size of that pointer. */
  return kesmoAssembleTextPage(longOptionLines, text, sizeof text, &assembled);
}
