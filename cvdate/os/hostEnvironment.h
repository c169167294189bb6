/* Host, user, process and environment of the operating-system layer. Texts
 * are returned in process-wide buffers that the next call overwrites. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* For the library's callers; nothing here reads or writes them. */
extern char localhost[61];
extern char *localhostip;

char *GetHostName(void);
char *oshostname(void);
char *oshostlname(void);
char *oshostip(void);
char *oshuser(void);
int oshpid(void);
char *oshenv(const char *logname, const char *table);
int oshset(const char *logname, const char *translation);

#ifdef __cplusplus
}
#endif
