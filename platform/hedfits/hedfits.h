// Hedfits: a FITS header held as a list of cards, parsed from the header's text.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hedfits_card {
  char image[81];  // the card as read, NUL-terminated, trailing blanks kept
  // The keyword as the header writes it: "NAXIS1", "HIERARCH ZEB DPR CATG".
  char* key;
  // The value as written (a string keeps its quotes and inner blanks), without the
  // comment and the blanks around it; null for a card without value (COMMENT,
  // HISTORY, blank keyword).
  char* value;
  struct hedfits_card* next;
} hedfits_card;

typedef struct hedfits_header {
  hedfits_card* first;
  hedfits_card* last;
  int count;
} hedfits_header;

// Parses the 80-character cards of text (length bytes, or up to a NUL) until the END
// card. Null when no card parses: an empty or null text, or one whose first card
// holds a character outside printable ASCII. Free the result with
// hedfits_header_destroy.
hedfits_header* hedfits_header_read_hdr_string(const char* text, int length);

// The value of the first card whose keyword is key; null when there is none. The
// text belongs to the header.
const char* hedfits_header_getstr(const hedfits_header* header, const char* key);

// Frees the header and its cards; null is accepted.
void hedfits_header_destroy(hedfits_header* header);

#ifdef __cplusplus
}
#endif
