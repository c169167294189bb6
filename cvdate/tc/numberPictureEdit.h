/* Floating-point value edited by a picture. */
#ifndef CVDATE_TC_NUMBERPICTUREEDIT_H
#define CVDATE_TC_NUMBERPICTUREEDIT_H

#ifdef __cplusplus
extern "C" {
#endif

int ed_fpic(char *dest, const char *pic, double value);

#ifdef __cplusplus
}
#endif
#endif
