// The level-1 quality-control log writer's message printers: a fixed prefix, the
// formatted text and a line end, on standard output.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void e_comment(const char* format, ...) __attribute__((format(printf, 1, 2)));
void e_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void e_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
