/* Text copy with tabs expanded to blanks. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int ed_tab(char *dest, int size, const char *source, int ls, int tab_len);

#ifdef __cplusplus
}
#endif
