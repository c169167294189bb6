/* ed_tab(dest, size, source, ls, tab_len): copies ls bytes of source into
 * dest (size bytes), each tab expanded to blanks up to the next stop (every
 * tab_len columns from the start of dest, 8 when tab_len < 1). Returns the
 * bytes written; terminated when a byte is left. When the text does not fit
 * the error handler gets "Truncated: " and the buffer, and no terminator is
 * added. */
#include "tableEdit.h"
#include "tcExtern.h"

#define TRACE_LEVEL 31
#define DEFAULT_TAB 8

int ed_tab(char *dest, int size, const char *source, int ls, int tab_len)
{
    int width = tab_len < 1 ? DEFAULT_TAB : tab_len;
    int written = 0, i = 0, truncated = 0;

    pm_enter(TRACE_LEVEL, "+ed_tab");
    while (i < ls) {
        if (written >= size) {
            truncated = 1;
            break;
        }
        if (source[i] == '\t') {
            int n = width - written % width;
            if (written + n >= size) {
                truncated = 1;
                break;
            }
            written += oscfill(dest + written, n, ' ');
            i++;
        } else {
            int room = size - written, rest = ls - i;
            int k = oscopuc(dest + written, source + i, rest < room ? rest : room, '\t');
            written += k;
            i += k;
        }
    }
    if (truncated)
        eh_ed_str2("Truncated: ", dest, size);
    else if (written < size)
        dest[written] = '\0';
    return pm_iexit(TRACE_LEVEL, written);
}
