/*
 * Cuts a batch's tokens into statement ranges, with or without semicolons between the statements.
 * split() walks the tokens and asks statementEnd() where each statement stops. That picks a rule
 * by the first word: fixed shapes for use, transactions and grants, matching for blocks, recursion
 * for if and while, and scanToBoundary() for ordinary statements. Ends are exclusive, and each
 * lies past its start, so the walk always advances.
 */
#include "StatementSplitter.h"

#include <cstring>

#include "Keywords.h"
#include "NestingLimit.h"
#include "SqlError.h"

namespace dbs {
bool StatementSplitter::isStartKeyword(const Token& t) {
  return t.isKeyword(KeywordClass::STATEMENT);
}

// Cuts from the batch instead of joining tokens, which keeps the original spacing. Tokens at
// offset 0 with length 6 and offset 7 with length 1 give the first 8 characters.
std::string StatementSplitter::sourceText(const std::string& batch, const Tokens& tokens,
                                          size_t begin, size_t end) {
  if (begin >= end) return std::string();
  size_t from = tokens[begin].offset;
  size_t to = tokens[end - 1].offset + tokens[end - 1].length;
  return batch.substr(from, to - from);
}

std::vector<StatementRange> StatementSplitter::split() {
  std::vector<StatementRange> out;
  size_t i = 0;
  while (i < t_.size()) {
    if (t_[i].isSymbol(";")) {
      ++i;
      continue;
    }
    if (t_[i].isWord("else")) throw SqlError(156, 15, "Incorrect syntax near the keyword 'else'.");
    size_t end = statementEnd(i);
    out.push_back({i, end});
    i = end;
  }
  return out;
}

// Scans from token i to the first unowned start keyword at depth 0. `kind` is the
// first word of the statement and decides which start keywords it owns.
size_t StatementSplitter::scanToBoundary(size_t i, const char* kind) const {
  int depth = 0, caseDepth = 0;
  bool sawValues = false, sawSelect = false, sawSet = false;
  for (; i < t_.size(); ++i) {
    const Token& t = t_[i];
    // case ... else ... end: its else starts nothing.
    if (t.isWord("case")) ++caseDepth;
    if (t.isWord("end") && caseDepth > 0) --caseDepth;
    // Parentheses inside a case are not counted either; a balanced pair leaves depth as it was.
    if (caseDepth > 0) continue;
    if (t.isSymbol("(")) {
      ++depth;
      continue;
    }
    if (t.isSymbol(")")) {
      if (--depth < 0) throw SqlError::syntax(")");
      continue;
    }
    if (depth > 0) continue;
    // The semicolon stays outside the range; split() steps over it.
    if (t.isSymbol(";")) return i;
    if (t.isWord("values")) sawValues = true;
    if (!isStartKeyword(t)) continue;
    const Token* prev = i > 0 ? &t_[i - 1] : nullptr;
    if (t.lower == "select") {
      // The select after union or union all continues the same query.
      if (prev &&
          (prev->isWord("union") || (prev->isWord("all") && i > 1 && t_[i - 2].isWord("union"))))
        continue;
      // An insert or view owns one select as its source. In "insert t select 1 select 2" the
      // second select is the boundary; in "insert t values (1) select 2" the first one is, because
      // values already gave the rows.
      if ((std::strcmp(kind, "insert") == 0 || std::strcmp(kind, "view") == 0) && !sawValues &&
          !sawSelect) {
        sawSelect = true;
        continue;
      }
    }
    // An update owns its first set only, so in "update t set a = 1 set nocount on" the second set
    // starts a new statement.
    if (t.lower == "set" && std::strcmp(kind, "update") == 0 && !sawSet) {
      sawSet = true;
      continue;
    }
    if ((t.lower == "exec" || t.lower == "execute") && std::strcmp(kind, "insert") == 0 &&
        !sawValues && !sawSelect) {
      // Shares the flag with select, as an insert has one source: after "insert t exec p" a select
      // is a new statement.
      sawSelect = true;
      continue;
    }
    return i;
  }
  if (depth != 0) throw SqlError::syntax("(");
  return i;
}

// begin ... end, with nested blocks and case ... end.
size_t StatementSplitter::blockEnd(size_t i) const {
  // A case is counted because it closes with end too. For "begin select case when 1 = 1 then 2 end
  // end" the level goes 1, 2, 1, 0, and the range ends after the last end.
  int level = 0;
  for (; i < t_.size(); ++i) {
    const Token& t = t_[i];
    if (t.isWord("begin") || t.isWord("case")) {
      ++level;
    } else if (t.isWord("end")) {
      if (--level == 0) return i + 1;
    }
  }
  throw SqlError::syntax("begin");
}

// begin/commit/rollback/save [tran|transaction|work] [name]
size_t StatementSplitter::transactionEnd(size_t i) const {
  ++i;
  if (i < t_.size() &&
      (t_[i].isWord("tran") || t_[i].isWord("transaction") || t_[i].isWord("work")))
    ++i;
  // The name is optional, so a statement keyword is not taken for one: "commit select 1" ends
  // after commit.
  if (i < t_.size() && t_[i].isName() && !isStartKeyword(t_[i])) ++i;
  return i;
}

// if/while <condition> <statement> [else <statement>]
size_t StatementSplitter::conditionalEnd(size_t start) const {
  size_t body = scanToBoundary(start + 1, "if");
  if (body >= t_.size() || t_[body].isWord("else")) throw SqlError::syntax(t_[start].text);
  size_t end = statementEnd(body);
  // A while never takes an else. With nested ifs the inner call looks for the else first, so it
  // goes to the nearest if.
  if (end < t_.size() && t_[end].isWord("else") && t_[start].isWord("if")) {
    if (end + 1 >= t_.size()) throw SqlError::syntax("else");
    end = statementEnd(end + 1);
  }
  return end;
}

// grant/revoke <privileges> on <object> to|from <names>: the privilege list holds
// words such as select and insert that would otherwise start statements.
size_t StatementSplitter::grantEnd(size_t i) const {
  for (++i; i < t_.size(); ++i) {
    if (t_[i].isWord("to") || t_[i].isWord("from")) {
      ++i;
      // Another name is read only after a comma, so "grant select on t to a, b print 'x'" ends
      // after b.
      while (i < t_.size() && t_[i].isName()) {
        ++i;
        if (i < t_.size() && t_[i].isSymbol(",")) {
          ++i;
        } else {
          break;
        }
      }
      return i;
    }
  }
  return i;
}

size_t StatementSplitter::statementEnd(size_t start) const {
  const Token& first = t_[start];
  if (first.kind != TokenKind::Word) return scanToBoundary(start + 1, "");
  const std::string& w = first.lower;
  if (w == "use") return start + 2 <= t_.size() ? start + 2 : t_.size();
  if (w == "commit" || w == "rollback" || w == "save") return transactionEnd(start);
  if (w == "begin") {
    if (start + 1 < t_.size() &&
        (t_[start + 1].isWord("tran") || t_[start + 1].isWord("transaction")))
      return transactionEnd(start);
    return blockEnd(start);
  }
  if (w == "if" || w == "while") {
    // conditionalEnd() calls back here for the body and the else branch, so the guard must live
    // across the whole call to count each nested if, while or else if.
    NestingLimit::Guard level(depth_);
    return conditionalEnd(start);
  }
  if (w == "grant" || w == "revoke") return grantEnd(start);
  if (w == "create") {
    // Procedures and triggers take the rest of the batch.
    if (start + 1 < t_.size() && (t_[start + 1].isWord("procedure") ||
                                  t_[start + 1].isWord("proc") || t_[start + 1].isWord("trigger")))
      return t_.size();
    if (start + 1 < t_.size() && t_[start + 1].isWord("view"))
      return scanToBoundary(start + 1, "view");
    return scanToBoundary(start + 1, "create");
  }
  if (w == "insert") return scanToBoundary(start + 1, "insert");
  if (w == "update") return scanToBoundary(start + 1, "update");
  return scanToBoundary(start + 1, w.c_str());
}

}  // namespace dbs
