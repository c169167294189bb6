/* File operations of the operating-system layer: -1 on failure with the
 * error number in oserror. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Parts of a file name, exactly their characters and not terminated. */
struct lname {
    char lpath[32];
    char lfile[16];
    char ltype[3];
    int version;
};

int osflgname(char *phname, struct lname *logname);
int osfphname(const char *logname, char *phname);
int osfrename(const char *oldname, const char *newname);
int osfdelete(const char *phname);
int osfmkdir(char *phname);
int osfcontrol(const char *phname, int function, int value1, int value2);
int osfcreate(const char *phname, int nobyt, int mode);
int osfop(char fmt, int length);
int osfunix(const char *filename);

#ifdef __cplusplus
}
#endif
