/*
 * Turns words from an iterator into option codes, one per call, guided by a table whose entries
 * start with the code letter. A bundle of short options is remembered between calls and used up
 * before another word is read, and "--" puts the object in an ended state for good. The table and
 * the word being unbundled are not copied, so both must stay valid while parsing goes on.
 */
#include "Options.h"

#include <cstring>
#include <iostream>

namespace {

bool takesValue(const char* entry) { return entry[1] == ':'; }

// The long name of an entry: from the third character to the blank or the end.
std::string longName(const char* entry) {
  const char* start = entry + 2;
  const char* blank = std::strchr(start, ' ');
  return blank ? std::string(start, blank) : std::string(start);
}

}  // namespace

Options::Options(const char* name, const char* const optv[]) : _optv(optv) {
  // Only the base name appears in messages and in the usage.
  const char* slash = name ? std::strrchr(name, '/') : nullptr;
  _name = slash ? slash + 1 : (name ? name : "");
}

Options::~Options() = default;

const char* Options::findShort(char letter) const {
  for (const char* const* p = _optv; *p; ++p)
    if ((*p)[0] == letter) return *p;
  return nullptr;
}

// Returns the number of matches, with entry meaningful only for 1. An exact name wins at once:
// with date, date_from and date_to in the table, "date" gives 1 and "date_" gives 2.
int Options::findLong(const std::string& name, const char*& entry) const {
  int matches = 0;
  entry = nullptr;
  for (const char* const* p = _optv; *p; ++p) {
    const std::string candidate = longName(*p);
    if (candidate == name) {
      entry = *p;
      return 1;
    }
    if (candidate.compare(0, name.size(), name) == 0) {
      entry = *p;
      ++matches;
    }
  }
  return matches;
}

// An empty attached text counts as absent, and the next word is then taken whatever it looks like,
// even "-q"; at the end of the words the value is null.
int Options::deliver(const char* entry, const char* attached, OptIter& iter, const char*& optarg) {
  optarg = nullptr;
  if (takesValue(entry)) {
    if (attached && *attached)
      optarg = attached;
    else
      optarg = iter();
  }
  // Going through unsigned char keeps letter codes positive, apart from the negative error codes.
  return static_cast<unsigned char>(entry[0]);
}

int Options::operator()(OptIter& iter, const char*& optarg) {
  optarg = nullptr;
  if (_nextchar && *_nextchar) {
    // Moves on before the lookup, so after an unknown letter the next call continues with the rest
    // of the bundle.
    const char letter = *_nextchar++;
    const char* entry = findShort(letter);
    if (!entry) {
      std::cerr << _name << ": unknown option -" << letter << "." << std::endl;
      return BADCHAR;
    }
    if (takesValue(entry)) {
      const char* attached = _nextchar;
      // The rest of the word is the value, which ends the bundle: "-qth" gives q, then t with "h".
      _nextchar = nullptr;
      return deliver(entry, attached, iter, optarg);
    }
    return static_cast<unsigned char>(letter);
  }
  _nextchar = nullptr;

  const char* word = iter();
  if (!word) return 0;
  // A lone "-" is an ordinary word, not an option.
  if (_ended || word[0] != '-' || word[1] == '\0') {
    std::cerr << _name << ": unexpected argument \"" << word << "\"." << std::endl;
    return POSITIONAL;
  }
  if (word[1] == '-') {
    if (word[2] == '\0') {
      _ended = true;
      // Goes one level deep only: with _ended set, the next word is reported as positional or the
      // end is returned.
      return (*this)(iter, optarg);
    }
    const char* body = word + 2;
    const char* equals = std::strchr(body, '=');
    const std::string name = equals ? std::string(body, equals) : std::string(body);
    const char* entry = nullptr;
    const int matches = findLong(name, entry);
    if (matches == 0) {
      std::cerr << _name << ": unknown option --" << name << "." << std::endl;
      return BADCHAR;
    }
    if (matches > 1) {
      std::cerr << _name << ": ambiguous option --" << name << "." << std::endl;
      return AMBIGUOUS;
    }
    if (equals && !takesValue(entry)) {
      std::cerr << _name << ": option --" << longName(entry) << " takes no value." << std::endl;
      return BADCHAR;
    }
    // "--name=" gives an empty value; it never takes the next word.
    if (equals) {
      optarg = equals + 1;
      return static_cast<unsigned char>(entry[0]);
    }
    return deliver(entry, nullptr, iter, optarg);
  }
  // At least one character follows the dash here, so the repeated call goes straight to the bundle
  // branch.
  _nextchar = word + 1;
  return (*this)(iter, optarg);
}

void Options::usage(std::ostream& os, const char* trailer) const {
  os << "Usage: " << _name << " [options]\n";
  for (const char* const* p = _optv; *p; ++p) {
    const char* blank = std::strchr(*p, ' ');
    // blank still points at the space before the argument text, so "t:type <h or r>" prints as
    // "-t, --type <h or r>".
    os << "  -" << (*p)[0] << ", --" << longName(*p);
    if (blank) os << blank;
    os << "\n";
  }
  os << (trailer ? trailer : "") << "\n";
}
