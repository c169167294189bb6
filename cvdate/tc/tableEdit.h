/* Text copy with tabs expanded to blanks. */
#ifndef CVDATE_TC_TABLEEDIT_H
#define CVDATE_TC_TABLEEDIT_H

#ifdef __cplusplus
extern "C" {
#endif

int ed_tab(char *dest, int size, const char *source, int ls, int tab_len);

#ifdef __cplusplus
}
#endif
#endif
