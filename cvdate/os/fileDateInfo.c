/* osfinfo(ph, &st)  fills st from the status of ph (creadate: the last
 *                   modification time in ctime form, line feed included).
 * osfsize(ph)       size in bytes; -1 with oserror 2 when ph does not exist.
 * osfdate(ph)       last modification, Unix seconds; likewise.
 * The status buffer of osfsize and osfdate is process-wide (one thread). */
#include "fileDateInfo.h"
#include "osExtern.h"
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static struct stat status_buffer;

int osfinfo(const char *phname, struct filestatus *status)
{
    struct stat st;
    char text[64];

    if (stat(phname, &st) < 0) {
        oserror = errno;
        return -1;
    }
    status->filename = phname;
    status->filesize = (int)st.st_size;
    status->owner = (int)st.st_uid;
    status->protection = (int)st.st_mode;
    /* ctime_r needs 26 bytes, more for years past 9999: keep it bounded. */
    if (!ctime_r(&st.st_mtime, text)) text[0] = '\0';
    strncpy(status->creadate, text, sizeof status->creadate - 1);
    status->creadate[sizeof status->creadate - 1] = '\0';
    return 0;
}

static int read_status(const char *phname)
{
    oserror = 0;
    if (access(phname, F_OK) < 0) {
        oserror = ENOENT;
        return -1;
    }
    if (stat(phname, &status_buffer) < 0) oserror = errno;
    return oserror ? -1 : 0;
}

long osfsize(const char *phname)
{
    return read_status(phname) < 0 ? -1 : (long)status_buffer.st_size;
}

long osfdate(const char *phname)
{
    return read_status(phname) < 0 ? -1 : (long)status_buffer.st_mtime;
}
