// Evaluation of a client's where-clause over a frame header: terms KEY OP VALUE joined
// by "&" (and) and "|" or ":" (or), "and" binding closer, parentheses nesting.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FitsIO.h"
#include "QuzClient.h"
#include "merrowMessages.h"

namespace {

// An absolute tolerance: 2.00000005 in the header equals 2.0 in the clause, as they differ by only
// 5e-8.
constexpr double EQUAL_WITHIN = 1.1920929e-7;

enum Op { EQ, NE, LT, LE, GT, GE };

struct Item {
  std::string text;
  char joinerAfter;  // '&', '|' or 0 at the end
};

bool isOr(char joiner) { return joiner == '|' || joiner == ':'; }

bool escaped(const std::string& s, size_t i) { return i > 0 && s[i - 1] == '\\'; }

// Drops each escaping backslash and keeps the character after it, so a\&b becomes a&b. A lone
// backslash at the end stays.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Leaves the number of dots to the caller: 12 gives 0 and 1.5 gives 1, while 1.2.3 gives 2 and is
// then compared as text.
bool allDigits(const std::string& s, int& dots) {
  dots = 0;
  if (s.empty()) return false;
  for (char c : s) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return true;
}

int sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// The order of the header value h against the clause's value v: -1, 0 or 1.
int compareValues(const char* h, const std::string& v) {
  // The form of the clause's value, not of the header's, picks the comparison: T, F and quoted
  // values as text, 30.0 as doubles, 30 as ints. If the header value cannot be read as a number,
  // text comparison takes over.
  if (v == "T" || v == "F") return sign(std::strcmp(h, v.c_str()));
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
    return sign(std::strcmp(h, unescape(v.substr(1, v.size() - 2)).c_str()));
  int dots = 0;
  if (allDigits(v, dots) && dots == 1) {
    double a, b;
    if (std::sscanf(h, "%lf", &a) == 1 && std::sscanf(v.c_str(), "%lf", &b) == 1) {
      const double d = a - b;
      return std::fabs(d) <= EQUAL_WITHIN ? 0 : sign(d);
    }
    return sign(std::strcmp(h, v.c_str()));
  }
  if (allDigits(v, dots) && dots == 0) {
    int a, b;
    if (std::sscanf(h, "%d", &a) == 1 && std::sscanf(v.c_str(), "%d", &b) == 1)
      return a < b ? -1 : a > b ? 1 : 0;
    return sign(std::strcmp(h, v.c_str()));
  }
  return sign(std::strcmp(h, unescape(v).c_str()));
}

class WhereEvaluator {
 public:
  explicit WhereEvaluator(FitsIO& fits) : fits_(fits) {}

  // Works from left to right with one running result. When an "or" is reached with r true, the
  // clause is decided; otherwise r is false and the next "and" group starts afresh. For A|B&C with
  // A true, decided is set after A, so a false C cannot undo it. With A false, r becomes B and
  // then B and C.
  int clause(const std::string& text) {
    std::vector<Item> items;
    if (split(text, items) != 0) return -1;
    bool r = false;
    bool decided = false;
    // Starting as if after an "or" makes the first item's value the first result.
    char before = '|';
    int status = 1;
    // Every item is looked at, so that a syntax error anywhere fails the clause.
    for (const Item& item : items) {
      const int v = value(item.text);
      if (v < 0) status = -1;
      if (!decided) {
        if (isOr(before))
          r = r || v == 1;
        else
          r = r && v == 1;
        if (r && isOr(item.joinerAfter)) decided = true;
      }
      before = item.joinerAfter;
    }
    return status < 0 ? -1 : (r ? 1 : 0);
  }

 private:
  // Cuts only outside quotes and parentheses: A='x&y'&(B=1|C=2) gives A='x&y' and (B=1|C=2).
  int split(const std::string& text, std::vector<Item>& items) {
    bool quoted = false;
    int depth = 0;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\'' && !escaped(text, i)) quoted = !quoted;
      if (!quoted && !escaped(text, i)) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth == 0 && (c == '&' || isOr(c))) {
          items.push_back({current, c == ':' ? '|' : c});
          current.clear();
          continue;
        }
      }
      current += c;
    }
    if (depth != 0) {
      fmt_error("The number of parentheses doesn't match in %s", text.c_str());
      return -1;
    }
    // Pushed even when empty, so a trailing "&" produces an empty term, which term() rejects as an
    // error.
    items.push_back({current, 0});
    return 0;
  }

  // A parenthesised item goes back through clause() without its outer pair, so the text shrinks at
  // every level and the recursion ends.
  int value(const std::string& item) {
    if (item.size() >= 2 && item.front() == '(' && item.back() == ')')
      return clause(item.substr(1, item.size() - 2));
    return term(item);
  }

  int term(const std::string& t) {
    // The first operator character ends the key; later ones belong to the value.
    const size_t at = t.find_first_of("=!<>");
    if (at == std::string::npos) {
      fmt_error("Did not found any = ! < >  in %s", t.c_str());
      return -1;
    }
    std::string key = t.substr(0, at);
    Op op = EQ;
    size_t valueAt = at + 1;
    const bool withEqual = at + 1 < t.size() && t[at + 1] == '=';
    switch (t[at]) {
      case '=':
        op = EQ;
        break;
      case '!':
        op = NE;
        break;
      case '<':
        op = withEqual ? LE : LT;
        break;
      default:
        op = withEqual ? GE : GT;
        break;
    }
    // For A<=5 the operator is at 1, so the value starts at 3. "!" means unequal with or without
    // the "=".
    if (t[at] != '=' && withEqual) ++valueAt;
    const std::string v = t.substr(valueAt);
    if (key.find('.') != std::string::npos) {
      for (char& c : key)
        if (c == '.') c = ' ';
      // A dotted key is the short form of a hierarchical one: ABC.DEF is looked up as HIERARCH ZEB
      // ABC DEF.
      key = "HIERARCH ZEB " + key;
    }
    const char* h = fits_.get(key.c_str());
    // A missing keyword is not an error: it is unequal to everything, and every other comparison
    // with it is false.
    if (h == nullptr) return op == NE ? 1 : 0;
    const std::string header = h;
    const int order = compareValues(header.c_str(), v);
    switch (op) {
      case EQ:
        return order == 0;
      case NE:
        return order != 0;
      case LT:
        return order < 0;
      case LE:
        return order <= 0;
      case GT:
        return order > 0;
      case GE:
        return order >= 0;
    }
    return 0;
  }

  FitsIO& fits_;
};

}  // namespace

int QuzClient::checkKeywords(const Mem& header) const {
  // The "*" that stands for no clause is one character long, so such clients match without the
  // header being opened.
  if (where_.length() < 2) return 1;
  std::unique_ptr<FitsIO> fits(FitsIO::initialize(const_cast<Mem&>(header)));
  if (!fits) {
    error("Error initializing FitsIO", "", 0);
    return -1;
  }
  WhereEvaluator evaluator(*fits);
  const int result = evaluator.clause(where_.str());
  if (result < 0) error("Syntax error in where clause", "", 0);
  return result;
}
