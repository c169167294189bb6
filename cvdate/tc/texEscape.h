/* Plain text to TeX text, and the TeX character-class table. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Class bits: 1 upper, 2 lower, 4 digit, 8 white space, 16 punctuation,
 * 32 TeX math mode, 64 terminator, 128 TeX special. */
extern unsigned char main_TeX[256];

unsigned char *atex_(void);
int ed_tex(char *dest, int size, const char *source);

#ifdef __cplusplus
}
#endif
