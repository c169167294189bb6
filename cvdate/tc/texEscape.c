/* ed_tex(dest, size, source): source (terminated) converted so that TeX
 * typesets it as written: specials get a backslash (backslash itself "\b{}",
 * "^" and "~" an accent over a blank), math characters are put between "$",
 * a line feed becomes a forced line break "\\". Returns the converted length,
 * or 0 with "%" in dest when it does not fit in size bytes. dest may be
 * source or start within it (converted backwards then); a dest that starts
 * before source and overlaps it is not supported.
 * atex_() gives the class table main_TeX, which callers may change. The
 * replacement buffers are process-wide (one conversion at a time). */
#include "texEscape.h"
#include <string.h>

#define TEX_WORD (1 | 2 | 4)
#define TEX_MATH 32
#define TEX_SPECIAL 128

unsigned char main_TeX[256] = {
    [0] = 64,    ['\t'] = 8,  ['\n'] = 8,  ['\v'] = 8,   ['\f'] = 8,  ['\r'] = 8,  [' '] = 8,
    ['!'] = 16,  ['"'] = 16,  ['\''] = 16, ['('] = 16,   [')'] = 16,  ['+'] = 16,  [','] = 16,
    ['-'] = 16,  ['.'] = 16,  ['/'] = 16,  [':'] = 16,   [';'] = 16,  ['='] = 16,  ['?'] = 16,
    ['['] = 16,  [']'] = 16,  ['@'] = 16,  ['`'] = 16,   ['*'] = 48,  ['<'] = 48,  ['>'] = 48,
    ['|'] = 48,  ['#'] = 128, ['$'] = 128, ['%'] = 128,  ['&'] = 128, ['_'] = 128, ['{'] = 128,
    ['}'] = 128, ['~'] = 128, ['^'] = 128, ['\\'] = 128, ['0'] = 4,   ['1'] = 4,   ['2'] = 4,
    ['3'] = 4,   ['4'] = 4,   ['5'] = 4,   ['6'] = 4,    ['7'] = 4,   ['8'] = 4,   ['9'] = 4,
    ['A'] = 1,   ['B'] = 1,   ['C'] = 1,   ['D'] = 1,    ['E'] = 1,   ['F'] = 1,   ['G'] = 1,
    ['H'] = 1,   ['I'] = 1,   ['J'] = 1,   ['K'] = 1,    ['L'] = 1,   ['M'] = 1,   ['N'] = 1,
    ['O'] = 1,   ['P'] = 1,   ['Q'] = 1,   ['R'] = 1,    ['S'] = 1,   ['T'] = 1,   ['U'] = 1,
    ['V'] = 1,   ['W'] = 1,   ['X'] = 1,   ['Y'] = 1,    ['Z'] = 1,   ['a'] = 2,   ['b'] = 2,
    ['c'] = 2,   ['d'] = 2,   ['e'] = 2,   ['f'] = 2,    ['g'] = 2,   ['h'] = 2,   ['i'] = 2,
    ['j'] = 2,   ['k'] = 2,   ['l'] = 2,   ['m'] = 2,    ['n'] = 2,   ['o'] = 2,   ['p'] = 2,
    ['q'] = 2,   ['r'] = 2,   ['s'] = 2,   ['t'] = 2,    ['u'] = 2,   ['v'] = 2,   ['w'] = 2,
    ['x'] = 2,   ['y'] = 2,   ['z'] = 2,
};

/* The replacements built from the character itself. */
static char escaped[3] = "\\";
static char math[4] = "$ $";

unsigned char *atex_(void) { return main_TeX; }

/* The replacement of ch, or null when ch stays. */
static const char *replacement(unsigned char ch)
{
    unsigned char cls = main_TeX[ch];
    if (cls & TEX_WORD) return 0;
    if (ch == '\\') return "\\b{}";
    if (ch == '^') return "\\^{ }";
    if (ch == '~') return "\\~{ }";
    if (cls & TEX_SPECIAL) {
        escaped[1] = (char)ch;
        return escaped;
    }
    if (cls & TEX_MATH) {
        math[1] = (char)ch;
        return math;
    }
    if (ch == '\n') return "\\\\";
    return 0;
}

static void no_room(char *dest, int size)
{
    if (size >= 2) *dest++ = '%';
    if (size >= 1) *dest = '\0';
}

int ed_tex(char *dest, int size, const char *source)
{
    int len = 0, growth = 0;
    const char *s;

    for (s = source; *s; s++, len++) {
        const char *r = replacement((unsigned char)*s);
        if (r) growth += (int)strlen(r) - 1;
    }
    if (len + growth + 1 > size) {
        no_room(dest, size);
        return 0;
    }
    if (dest == source && growth == 0) return len;
    if (dest >= source && dest <= source + len) {
        /* Reading ahead of the writer: go from the end. */
        char *w = dest + len + growth;
        int i;
        *w = '\0';
        for (i = len - 1; i >= 0; i--) {
            unsigned char ch = (unsigned char)source[i];
            const char *r = replacement(ch);
            if (r) {
                size_t n = strlen(r);
                w -= n;
                memcpy(w, r, n);
            } else
                *--w = (char)ch;
        }
    } else {
        char *w = dest;
        for (s = source; *s; s++) {
            const char *r = replacement((unsigned char)*s);
            if (r) {
                size_t n = strlen(r);
                memcpy(w, r, n);
                w += n;
            } else
                *w++ = *s;
        }
        *w = '\0';
    }
    return len + growth;
}
