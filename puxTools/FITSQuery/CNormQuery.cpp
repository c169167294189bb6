/*
 * Rewrites a query in three passes: operators, then separators, then prefixes. The order matters,
 * since isHierarchicalAttribute recognises a hierarchical name by the '_' that changeSeparator
 * puts in place of its '.'. So DPR.CATG == "X" AND EXPTIME > 10 becomes
 * other.HIERARCH_ZEB_DPR_CATG == "X" && other.EXPTIME > 10 inside the requirement.
 */
#include "CNormQuery.h"

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The replacement must not contain the searched text, or the loop would never end.
t_fits_query replaceAll(t_fits_query text, const t_fits_query& from, const t_fits_query& to) {
  // Each search starts again from the beginning, so adjacent words are all found.
  for (size_t at = text.find(from); at != t_fits_query::npos; at = text.find(from)) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The end of the quoted text that opens at `at`: one past its closing quote, or the
// end of the text when it is never closed.
size_t quotedEnd(const t_fits_query& text, size_t at) {
  const size_t close = text.find('"', at + 1);
  return close == t_fits_query::npos ? text.size() : close + 1;
}

bool startsWith(const t_fits_query& text, size_t at, const char* word) {
  // The comparison stops at the end of the text, so a word cut off there simply does not match.
  return text.compare(at, t_fits_query(word).size(), word) == 0;
}

}  // namespace

CNormQuery::~CNormQuery() {}

t_fits_query CNormQuery::operator()(const t_fits_query& rQuery) const {
  return "[Requirements = (" + addVariable(changeSeparator(changeBoolOperator(rQuery))) + ");]";
}

t_fits_query CNormQuery::changeBoolOperator(const t_fits_query& rQuery) const {
  return replaceAll(replaceAll(rQuery, " AND ", " && "), " OR ", " || ");
}

t_fits_query CNormQuery::changeSeparator(const t_fits_query& rQuery) const {
  t_fits_query result = rQuery;
  size_t i = 0;
  while (i < result.size()) {
    if (result[i] == '"') {
      i = quotedEnd(result, i);
      continue;
    }
    // The letter test leaves numbers such as 1.5 alone.
    if (result[i] == '.' && i > 0 && isUpper(result[i - 1])) result[i] = '_';
    ++i;
  }
  return result;
}

t_fits_query CNormQuery::addVariable(const t_fits_query& rQuery) const {
  t_fits_query result;
  bool inName = false;
  size_t i = 0;
  while (i < rQuery.size()) {
    const char c = rQuery[i];
    if (c == '"') {
      const size_t end = quotedEnd(rQuery, i);
      result.append(rQuery, i, end - i);
      inName = false;
      i = end;
      continue;
    }
    if (isUpper(c) && !inName) {
      // A bare operator gets no prefix but still sets inName, so its remaining letters are copied
      // as they are.
      if (!startsWith(rQuery, i, "AND ") && !startsWith(rQuery, i, "OR ")) {
        const bool hierarchical = isHierarchicalAttribute(rQuery.c_str(), static_cast<t_indice>(i),
                                                          static_cast<t_indice>(rQuery.size()));
        result += hierarchical ? "other.HIERARCH_ZEB_" : "other.";
      }
      result += c;
      inName = true;
      ++i;
      continue;
    }
    result += c;
    // An underscore keeps the name open, so CATG in DPR_CATG gets no second prefix.
    inName = inName && (isUpper(c) || c == '_');
    ++i;
  }
  return result;
}

t_zel_bool CNormQuery::isHierarchicalAttribute(const char* pStr, t_indice i, t_indice len) const {
  for (; i < len; ++i) {
    if (isUpper(pStr[i]) || pStr[i] == '-') continue;
    return pStr[i] == '_';
  }
  // Reached when the text ends within the run, as for a query whose last word is EXPTIME: a plain
  // name.
  return false;
}
