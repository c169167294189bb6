/* GetHostName()   host name, null when unknown or empty.
 * oshostname()    host name cut to 31 characters ("" and oserror on
 *                 failure); never null.
 * oshostlname()   first alias of the host's lookup entry, or null.
 * oshostip()      the host's IPv4 addresses, each followed by a blank (at
 *                 most 255 characters: addresses that do not fit are left
 *                 out), or null.
 * oshuser()       login name of the process's user.
 * oshpid()        process id.
 * oshenv(name, t) value of environment variable name (one leading "$"
 *                 ignored); null with errno in oserror when unset.
 * oshset(...)     the environment is not changed here: -1, always.
 * Result buffers, oserror and oserrmsg are process-wide (one thread). */
#define _GNU_SOURCE
#include "hostEnvironment.h"
#include "osExtern.h"
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define HOST_NAME_BUF 257
#define SHORT_NAME_BUF 32
#define LIST_BUF 256

char localhost[61];
char *localhostip;

static char host_name[HOST_NAME_BUF];
static char short_name[SHORT_NAME_BUF];
static char alias_name[LIST_BUF];
static char address_list[LIST_BUF];

char *GetHostName(void)
{
    if (gethostname(host_name, sizeof host_name) < 0) {
        host_name[0] = '\0';
        return NULL;
    }
    host_name[sizeof host_name - 1] = '\0';
    return host_name[0] ? host_name : NULL;
}

char *oshostname(void)
{
    char full[HOST_NAME_BUF];
    size_t n;
    /* A short buffer would make gethostname fail on long names: read the
     * whole name, then cut it. */
    if (gethostname(full, sizeof full) < 0) {
        oserror = errno;
        short_name[0] = '\0';
        return short_name;
    }
    full[sizeof full - 1] = '\0';
    n = strnlen(full, sizeof short_name - 1);
    memcpy(short_name, full, n);
    short_name[n] = '\0';
    return short_name;
}

static struct hostent *lookup(void)
{
    const char *name = GetHostName();
    return name ? gethostbyname(name) : NULL;
}

char *oshostlname(void)
{
    struct hostent *h = lookup();
    if (!h || !h->h_aliases || !h->h_aliases[0] || !h->h_aliases[0][0]) return NULL;
    snprintf(alias_name, sizeof alias_name, "%s", h->h_aliases[0]);
    return alias_name;
}

char *oshostip(void)
{
    struct hostent *h = lookup();
    size_t used = 0;
    char **a;

    address_list[0] = '\0';
    if (!h || h->h_addrtype != AF_INET) return NULL;
    for (a = h->h_addr_list; *a; a++) {
        char text[INET_ADDRSTRLEN];
        size_t n;
        if (!inet_ntop(AF_INET, *a, text, sizeof text)) continue;
        n = strlen(text);
        if (used + n + 1 >= sizeof address_list) break;
        memcpy(address_list + used, text, n);
        address_list[used + n] = ' ';
        used += n + 1;
        address_list[used] = '\0';
    }
    return used ? address_list : NULL;
}

char *oshuser(void) { return cuserid(NULL); }

int oshpid(void) { return (int)getpid(); }

char *oshenv(const char *logname, const char *table)
{
    char *v;
    (void)table;
    if (logname[0] == '$') logname++;
    oserror = 0;
    v = getenv(logname);
    if (!v) oserror = errno;
    return v;
}

int oshset(const char *logname, const char *translation)
{
    (void)logname;
    (void)translation;
    oserror = -1;
    oserrmsg = (char *)"putenv not accessible...";
    return -1;
}
