// The configuration reader of the media tools and their libraries. A configuration
// is found by name: the first directory of the colon-separated list in
// GC_CONFIG_PATH (the current directory when unset) that holds a file of that name.
// Each line is one entry of blank-separated tokens, the first being its keyword;
// blank lines and lines whose first token begins with "#" are comments. One
// configuration is open at a time (process-wide reader state).
#pragma once

#include "gelderMsg.h"

// The reader's pending text.
extern char gc_msg[MSG_SIZE];

// Called for each entry of a keyword with the token count (keyword included) and the
// tokens; 1 accepts the entry, 0 or a negative value rejects it.
typedef int (*CONFIG_HANDLER)(int count, char** tokens);

// Opens configuration name; *fileName (when not null) points at its path, which
// stays valid until the next config_open. 0, or -1 with gc_msg set.
int config_open(const char* name, char** fileName);

// Hands every entry of keyword, in file order, to handler. 0; -3 when the keyword
// has no entry (gc_msg names it); -4 when the handler rejected an entry (gc_msg
// names the line); -1 when no configuration is open.
int config_get(const char* keyword, CONFIG_HANDLER handler);

void config_close();
