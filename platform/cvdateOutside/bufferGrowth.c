/* The library's buffer growth.
 *
 * osmmexp(buf, size): returns a buffer of at least size bytes holding what buf
 *   held, possibly moved; buf is null or a buffer osmmexp returned. A buffer
 *   already large enough is returned as it is. Null when memory runs out (buf
 *   is then still valid). Each buffer carries its capacity in a hidden head. */
#include <stddef.h>
#include <stdlib.h>

#include "astroExtern.h"
#include "cvdateOutside.h"

typedef union {
    size_t capacity;
    max_align_t alignment;
} BufferHead;

static long growths = 0;

char *osmmexp(char *buf, int size)
{
    BufferHead *head = buf ? (BufferHead *)buf - 1 : NULL;
    size_t wanted = size > 0 ? (size_t)size : 1;
    if (head && head->capacity >= wanted) return buf;
    BufferHead *grown = realloc(head, sizeof(BufferHead) + wanted);
    if (!grown) return NULL;
    grown->capacity = wanted;
    growths++;
    return (char *)(grown + 1);
}

long cvdateOutsideBufferGrowths(void) { return growths; }
