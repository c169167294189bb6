/* Floating-point value edited by a picture. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int ed_fpic(char *dest, const char *pic, double value);

#ifdef __cplusplus
}
#endif
