/*
 * Lets a statement that differs from an earlier one only in its literals reuse that translation.
 * keeps decides whether a statement qualifies and keyOf builds its key; find looks for a variant
 * whose pinned literals match and binds the others, and store adds a new variant. entries_ holds
 * the variants by key, order_ the keys by recent use, and bytes_ the sum of the entries' sizes, so
 * these three have to change together. find and store begin with follow, which empties the cache
 * after a schema change.
 */
#include "TranslationCache.h"

#include <exception>

#include "ExpressionTranslator.h"
#include "SqliteHandles.h"
#include "StoreConversion.h"

namespace dbs {
namespace {

bool isLiteral(const Token& k) { return LiteralParameters::isBindable(k); }

// The length in front keeps neighbouring fields apart: without it "ab" then "c" and "a" then "bc"
// would give the same key.
void appendSized(std::string& key, const std::string& s) {
  const auto n = static_cast<uint32_t>(s.size());
  key.append(reinterpret_cast<const char*>(&n), sizeof n);
  key += s;
}

// Whether the placeholder (not a longer one such as ?12 for ?1) is in the SQL, outside
// its quoted strings and names.
bool mentions(const Translation& tr, const std::string& placeholder) {
  for (const auto& sql : tr.sql) {
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
      const char c = sql[i];
      if (quote) {
        if (c == quote) quote = 0;  // a doubled quote closes and opens again
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (sql.compare(i, placeholder.size(), placeholder) == 0) {
        const size_t after = i + placeholder.size();
        if (after == sql.size() || sql[after] < '0' || sql[after] > '9') return true;
      }
    }
  }
  return false;
}

}  // namespace

bool TranslationCache::keeps(const Tokens& t, size_t b, size_t e) {
  if (e - b > MAX_TOKENS) return false;
  for (size_t i = b; i < e; ++i)
    if (t[i].kind == TokenKind::Variable) return false;
  return true;
}

std::string TranslationCache::keyOf(const Tokens& t, size_t b, size_t e, const SessionState& s) {
  std::string key;
  key.reserve(64 + 8 * (e - b));
  appendSized(key, s.database);
  key += static_cast<char>('0' + static_cast<int>(s.dateOrder));
  key += s.quotedIdentifiers ? 'q' : '-';
  key += s.fmtonly ? 'f' : '-';
  appendSized(key, std::to_string(s.rowcount));
  for (size_t i = b; i < e; ++i) {
    const Token& k = t[i];
    // A literal adds its kind but not its text, so two numbers share a key while a number and a
    // string do not. Other tokens count as written, so "Select" and "select" have different keys.
    key += static_cast<char>('A' + static_cast<int>(k.kind));
    if (!isLiteral(k)) appendSized(key, k.text);
  }
  return key;
}

void TranslationCache::follow(const TranslationContext& ctx) {
  // Tests for a different epoch, not a larger one; anything kept under another epoch goes.
  if (ctx.catalogue.epoch() == epoch_) return;
  clear();
  epoch_ = ctx.catalogue.epoch();
}

bool TranslationCache::bind(const Variant& v, const Tokens& t, size_t b, TranslationContext& ctx,
                            std::vector<BoundValue>& values) const {
  // Positions are relative to the statement's start, so the same shape is found anywhere in a
  // batch. Pinned literals are compared as written: 1 and 1.0 differ.
  for (const auto& p : v.pinned)
    if (t[b + p.first].text != p.second) return false;
  // Removes what an earlier variant left when its binding failed halfway. Values are then added in
  // slot order, so the nth belongs to ?n.
  values.clear();
  if (v.slots.empty()) return true;
  // Each parameter is translated as the first statement's literal was; a value that
  // fails or no longer makes a plain literal goes the long way, which reports it.
  try {
    ExpressionTranslator ex(ctx, nullptr);
    for (const auto& slot : v.slots) {
      const size_t i = b + slot.token;
      Expr x = ex.translate({t, i, i + 1});
      switch (slot.use) {
        case LiteralParameters::Use::Stored:
          x = StoreConversion::apply(x, slot.target, ex);
          break;
        case LiteralParameters::Use::Compared:
          break;
        case LiteralParameters::Use::ComparedDateTime:
        case LiteralParameters::Use::ComparedSmallDateTime:
          x = ex.dateTimeLiteral(x, slot.use == LiteralParameters::Use::ComparedSmallDateTime);
          break;
        case LiteralParameters::Use::ComparedAsText:
          // The literal's SQL becomes a quoted string, so a number 12 is bound as the text '12'.
          x.sql = quoteString(x.sql);
          break;
      }
      std::optional<BoundValue> bv = BoundValue::ofLiteral(x.sql);
      if (!bv) return false;
      values.push_back(std::move(*bv));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

const Translation* TranslationCache::find(const std::string& key, const Tokens& t, size_t b,
                                          TranslationContext& ctx,
                                          std::vector<BoundValue>& values) {
  follow(ctx);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  for (const Variant& v : it->second.variants) {
    if (bind(v, t, b, ctx, values)) {
      // splice moves the list node without copying it, so the entry's `pos` stays valid.
      order_.splice(order_.begin(), order_, it->second.pos);
      // The pointer leads into the cache: a later store, clear or change of epoch can invalidate
      // it.
      return &v.tr;
    }
  }
  return nullptr;
}

void TranslationCache::store(const std::string& key, const Tokens& t, size_t b, size_t e,
                             const TranslationContext& ctx, const Translation& tr,
                             const LiteralParameters& used) {
  follow(ctx);
  // A literal a translator took twice (or read from a copy) is no shape kept here.
  std::vector<bool> bound(e - b, false);
  for (const auto& slot : used.slots) {
    if (slot.token >= bound.size() || bound[slot.token]) return;
    bound[slot.token] = true;
  }
  // Each parameter must be in the SQL: one whose translation was put aside could have
  // been written out another way.
  for (size_t n = 1; n <= used.slots.size(); ++n)
    if (!mentions(tr, "?" + std::to_string(n))) return;
  // Literals that did not become parameters stand in the SQL text itself, so they are pinned: the
  // variant fits only statements that repeat them.
  Variant v;
  for (size_t i = b; i < e; ++i)
    if (isLiteral(t[i]) && !bound[i - b])
      v.pinned.emplace_back(static_cast<uint32_t>(i - b), t[i].text);
  v.slots = used.slots;
  v.tr = tr;
  // These values belong to the statement just translated; bind supplies new ones at each reuse.
  v.tr.params.clear();
  v.bytes = sizeof(Variant) + v.slots.size() * sizeof(LiteralParameters::Slot);
  for (const auto& p : v.pinned) v.bytes += p.second.size() + sizeof p;
  for (const auto& q : v.tr.sql) v.bytes += q.size();
  // With MAX_BYTES at 4 MiB, a translation that takes more than 1 MiB with its key is not kept.
  // Nothing has been changed yet at this point, so the counters stay right.
  if (v.bytes + key.size() > MAX_BYTES / 4) return;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= capacity_) dropOldest();
    // The key goes into the list first because the entry stores an iterator to it. The entry's
    // size starts with the key's, matching what is added to bytes_.
    order_.push_front(key);
    it = entries_.emplace(key, Entry{{}, order_.begin(), key.size()}).first;
    bytes_ += key.size();
  } else {
    order_.splice(order_.begin(), order_, it->second.pos);
  }
  Entry& entry = it->second;
  // Makes room before adding, so there are at most 8 variants. The one that goes is the oldest
  // stored, however recently it was used.
  if (entry.variants.size() >= MAX_VARIANTS) {
    entry.bytes -= entry.variants.front().bytes;
    bytes_ -= entry.variants.front().bytes;
    entry.variants.erase(entry.variants.begin());
  }
  entry.bytes += v.bytes;
  bytes_ += v.bytes;
  // This entry is now at the front of order_, and the loop below stops at one entry, so the new
  // variant is not dropped by its own arrival.
  entry.variants.push_back(std::move(v));
  while (bytes_ > MAX_BYTES && entries_.size() > 1) dropOldest();
}

// Needs at least one entry. Its `bytes` covers key and variants, so one subtraction settles the
// total; the key is looked up before pop_back destroys it.
void TranslationCache::dropOldest() {
  auto it = entries_.find(order_.back());
  bytes_ -= it->second.bytes;
  entries_.erase(it);
  order_.pop_back();
}

// epoch_ is left alone; follow sets it after calling this.
void TranslationCache::clear() {
  entries_.clear();
  order_.clear();
  bytes_ = 0;
}

}  // namespace dbs
