/*
 * Turns the text of a FITS header into a linked list of cards and looks values up in it. The
 * reader cuts the text into 80-character pieces, append splits a piece into keyword and value and
 * links it at the tail, and a lookup walks from the head. Nodes and their strings come from malloc
 * or calloc so that hedfits_header_destroy can release them with free.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "hedfits.h"

namespace {

const int CARD_LENGTH = 80;
const int KEYWORD_LENGTH = 8;

// Copies the terminating NUL along; the result is null when memory is exhausted, which append
// checks.
char* duplicate(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

bool printable(const std::string& card) {
  for (unsigned char c : card) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// The value field after the '=': a quoted string up to its closing quote (doubled
// quotes belong to it), anything else up to the comment's '/'.
std::string valueOf(const std::string& field) {
  const size_t begin = field.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  // Without a slash, find gives npos and substr keeps the whole field; " 2 / axes" becomes "2".
  if (field[begin] != '\'') return trimmed(field.substr(0, field.find('/', begin)));
  size_t i = begin + 1;
  while (i < field.size()) {
    if (field[i] == '\'') {
      // In 'it''s' the inner pair is stepped over as one, so the search ends at the last quote. A
      // slash inside the quotes is kept.
      if (i + 1 < field.size() && field[i + 1] == '\'') {
        i += 2;
        continue;
      }
      return field.substr(begin, i - begin + 1);
    }
    ++i;
  }
  return field.substr(begin);  // unclosed: the rest of the card
}

void splitCard(const std::string& card, std::string& key, std::string& value, bool& hasValue) {
  const std::string name = card.substr(0, KEYWORD_LENGTH);
  hasValue = false;
  // The keyword of such a card runs past eight characters, up to the first equals sign.
  if (name == "HIERARCH") {
    const size_t equals = card.find('=');
    if (equals == std::string::npos) {
      key = trimmed(card);
      return;
    }
    key = trimmed(card.substr(0, equals));
    value = valueOf(card.substr(equals + 1));
    hasValue = true;
    return;
  }
  key = trimmed(name);
  // An equals sign in column 9 counts only with a blank in column 10; otherwise the card has no
  // value.
  if (card.size() > KEYWORD_LENGTH + 1 && card[KEYWORD_LENGTH] == '=' &&
      card[KEYWORD_LENGTH + 1] == ' ') {
    value = valueOf(card.substr(KEYWORD_LENGTH + 2));
    hasValue = true;
  }
}

bool append(hedfits_header* header, const std::string& card) {
  std::string key, value;
  bool hasValue = false;
  splitCard(card, key, value, hasValue);
  hedfits_card* entry = static_cast<hedfits_card*>(std::calloc(1, sizeof(hedfits_card)));
  if (entry == nullptr) return false;
  // A card has at most 80 characters, so with its NUL it fits the 81 bytes of image.
  std::memcpy(entry->image, card.c_str(), card.size() + 1);
  entry->key = duplicate(key);
  // Null means there is no value field, while an empty string means the field is there but blank.
  entry->value = hasValue ? duplicate(value) : nullptr;
  if (entry->key == nullptr || (hasValue && entry->value == nullptr)) {
    std::free(entry->key);
    std::free(entry->value);
    std::free(entry);
    return false;
  }
  if (header->last != nullptr) {
    header->last->next = entry;
  } else {
    header->first = entry;
  }
  header->last = entry;
  ++header->count;
  return true;
}

}  // namespace

extern "C" hedfits_header* hedfits_header_read_hdr_string(const char* text, int length) {
  if (text == nullptr || length <= 0) return nullptr;
  // The text ends at length or at the first NUL, whichever comes first, so the last card may be
  // shorter than 80.
  const size_t size = strnlen(text, static_cast<size_t>(length));
  hedfits_header* header = static_cast<hedfits_header*>(std::calloc(1, sizeof(hedfits_header)));
  if (header == nullptr) return nullptr;
  for (size_t offset = 0; offset < size; offset += CARD_LENGTH) {
    const std::string card(text + offset, std::min<size_t>(CARD_LENGTH, size - offset));
    if (!printable(card) || trimmed(card.substr(0, KEYWORD_LENGTH)) == "END") break;
    if (!append(header, card)) break;
  }
  if (header->count == 0) {
    hedfits_header_destroy(header);
    return nullptr;
  }
  return header;
}

extern "C" const char* hedfits_header_getstr(const hedfits_header* header, const char* key) {
  if (header == nullptr || key == nullptr) return nullptr;
  for (const hedfits_card* card = header->first; card != nullptr; card = card->next) {
    // Cards without a value are passed over, so asking for COMMENT gives null; among repeated
    // keywords the first with a value wins.
    if (card->value != nullptr && std::strcmp(card->key, key) == 0) return card->value;
  }
  return nullptr;
}

extern "C" void hedfits_header_destroy(hedfits_header* header) {
  if (header == nullptr) return;
  hedfits_card* card = header->first;
  while (card != nullptr) {
    // The link must be read before its node is freed.
    hedfits_card* next = card->next;
    std::free(card->key);
    std::free(card->value);
    std::free(card);
    card = next;
  }
  std::free(header);
}
