// Text helpers of the media tools.
#pragma once

// A malloc'd copy of text (the caller frees it); null when memory is exhausted.
char* strsav(const char* text);

// Splits text in place at blanks, tabs and line ends into at most max tokens;
// *count receives their number. Text after the last kept token is left unsplit.
void strtokens(char* text, int max, char** tokens, int* count);

// "Y"/"N" (either case, also "yes"/"no") into *value (1 or 0). 0, or -1 for any
// other text (*value unchanged).
int str2bool(const char* text, int* value);

// A whole decimal int (optional sign, surrounding blanks allowed). 0, or -1 for
// anything else or a value out of range (*value unchanged).
int str2int(const char* text, int* value);

// Trims blanks and tabs from both ends of text in place; returns text.
char* strfit(char* text);

// Cuts the extension (from the last '.' of the last path component) off path in
// place; returns path.
char* strroot(char* path);

// Cuts path at its last '/' in place, leaving the directory part ("" when there is
// no '/'); returns path.
char* strhead(char* path);
