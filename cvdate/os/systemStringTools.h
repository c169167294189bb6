/* String functions of the operating-system layer, on terminated texts. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int strsglen(char *str, char cha);
int strtolower(char *s1, const char *s2);
int truelen(char *string);
int strin(const char *s1, const char *s2);
int strgetline(char *buf);

#ifdef __cplusplus
}
#endif
