/* Status, size and date of a file; -1 on failure with oserror set. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct filestatus {
    const char *filename; /* the caller's name itself */
    int filesize;         /* bytes */
    int owner;            /* user id */
    int protection;       /* mode bits, type bits included */
    char creadate[26];    /* last modification, as ctime writes it */
};

int osfinfo(const char *phname, struct filestatus *status);
long osfsize(const char *phname);
long osfdate(const char *phname);

#ifdef __cplusplus
}
#endif
