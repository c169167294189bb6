/* File operations over the POSIX calls.
 *
 * osflgname(name, &ln)  splits "path/file.type" into ln (path <= 32, file <=
 *                       16, type <= 3 characters, else oserror 22); the "."
 *                       in name becomes a terminator.
 * osfphname(log, ph)    ph = value of environment variable log ("" and -1
 *                       when unset, oserror untouched).
 * osfrename(old, new)   removes new, links old to new, removes old: not
 *                       atomic, one file system only; two names of one file
 *                       are left as they are.
 * osfdelete(ph)         removes the file.
 * osfmkdir(ph)          creates ph and every missing directory above it
 *                       (0775); 0 when the last one was created, -1 with
 *                       EEXIST when it was there already.
 * osfcontrol(ph, f, a, b) f 0: mode a; f 1: owner a, group b; else 22.
 * osfcreate(ph, n, mode) creates or truncates ph (mode, 0666 when 0) with n
 *                       bytes, the last a blank; returns n (0 for n <= 0).
 * osfop, osfunix        0 and 1, nothing else. */
#include "systemFileOps.h"
#include "osExtern.h"
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MODE_MKDIR 0775
#define MODE_MKDIR_FALLBACK 0755
#define MODE_CREATE 0666

static int fail(void)
{
    oserror = errno;
    return -1;
}

static int fail_with(int number)
{
    oserror = number;
    return -1;
}

int osflgname(char *phname, struct lname *logname)
{
    char *rest = phname, *slash = strrchr(phname, '/'), *dot;
    size_t n;

    if (slash) {
        n = (size_t)(slash - phname);
        if (n > sizeof logname->lpath) return fail_with(EINVAL);
        memcpy(logname->lpath, phname, n);
        rest = slash + 1;
    }
    dot = strrchr(rest, '.');
    if (dot) {
        n = strlen(dot + 1);
        if (n > sizeof logname->ltype) return fail_with(EINVAL);
        memcpy(logname->ltype, dot + 1, n);
        *dot = '\0';
    }
    n = strlen(rest);
    if (n > sizeof logname->lfile) return fail_with(EINVAL);
    memcpy(logname->lfile, rest, n);
    return 0;
}

int osfphname(const char *logname, char *phname)
{
    const char *v = getenv(logname);
    if (!v) {
        *phname = '\0';
        return -1;
    }
    strcpy(phname, v);
    return 0;
}

/* Removing new first would destroy the file when both names are one. */
static int same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int osfrename(const char *oldname, const char *newname)
{
    if (same_file(oldname, newname)) return 0;
    unlink(newname);
    if (link(oldname, newname) < 0) return fail();
    if (unlink(oldname) < 0) return fail();
    return 0;
}

int osfdelete(const char *phname) { return unlink(phname) < 0 ? fail() : 0; }

/* Without memory for a copy: only the named directory itself. */
static int mkdir_in_place(char *phname)
{
    size_t n = strlen(phname);
    if (n > 1 && phname[n - 1] == '/') phname[n - 1] = '\0';
    return mkdir(phname, MODE_MKDIR_FALLBACK) < 0 ? fail() : 0;
}

int osfmkdir(char *phname)
{
    char *copy = strdup(phname);
    size_t i, n;
    int result = -1, last_errno = ENOENT;

    if (!copy) return mkdir_in_place(phname);
    n = strlen(copy);
    for (i = 0; i <= n; i++) {
        char keep = copy[i];
        if (keep != '/' && keep != '\0') continue;
        if (i == 0 || copy[i - 1] == '/') continue; /* empty component */
        copy[i] = '\0';
        result = mkdir(copy, MODE_MKDIR);
        copy[i] = keep;
        if (result < 0) {
            if (errno != EEXIST) {
                result = fail();
                free(copy);
                return result;
            }
            last_errno = EEXIST;
        }
    }
    free(copy);
    return result < 0 ? fail_with(last_errno) : 0;
}

int osfcontrol(const char *phname, int function, int value1, int value2)
{
    int r;
    switch (function) {
    case 0:
        r = chmod(phname, (mode_t)value1);
        break;
    case 1:
        r = chown(phname, (uid_t)value1, (gid_t)value2);
        break;
    default:
        return fail_with(EINVAL);
    }
    return r < 0 ? fail() : 0;
}

int osfcreate(const char *phname, int nobyt, int mode)
{
    int fd = open(phname, O_WRONLY | O_CREAT | O_TRUNC, (mode_t)(mode ? mode : MODE_CREATE));
    if (fd < 0) return fail();
    if (nobyt > 0 && (lseek(fd, (off_t)nobyt - 1, SEEK_SET) < 0 || write(fd, " ", 1) != 1)) {
        int e = errno;
        close(fd);
        return fail_with(e);
    }
    if (close(fd) < 0) return fail();
    return nobyt > 0 ? nobyt : 0;
}

int osfop(char fmt, int length)
{
    (void)fmt;
    (void)length;
    return 0;
}

int osfunix(const char *filename)
{
    (void)filename;
    return 1;
}
