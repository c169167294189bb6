// The session's translations kept by statement shape: the statement's tokens with
// its literals left out, and every session setting a translator reads. A kept
// translation is used again only when the literals it wrote into its SQL are the
// same and the ones it took as parameters bind again; it is dropped when the
// catalogue's epoch moves on (any schema change, here or in another session).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Token.h"
#include "Translation.h"
#include "TranslationContext.h"

namespace dbs {

class TranslationCache {
 public:
  explicit TranslationCache(size_t capacity = 256) : capacity_(capacity) {}

  // Statements worth keeping: no @@ variables (their values are written into the
  // SQL) and not too long.
  static bool keeps(const Tokens& t, size_t b, size_t e);
  static std::string keyOf(const Tokens& t, size_t b, size_t e, const SessionState& state);

  // The translation kept for t[b, e), with the statement's own literals in `values`;
  // nullptr when there is none that fits.
  const Translation* find(const std::string& key, const Tokens& t, size_t b,
                          TranslationContext& ctx, std::vector<BoundValue>& values);
  // Keeps `tr`, made with `used` as its parameters, for statements of this shape.
  void store(const std::string& key, const Tokens& t, size_t b, size_t e,
             const TranslationContext& ctx, const Translation& tr, const LiteralParameters& used);
  void clear();

  static constexpr size_t MAX_TOKENS = 4096;
  static constexpr size_t MAX_VARIANTS = 8;
  // What the kept translations of one session may take (their texts, roughly).
  static constexpr size_t MAX_BYTES = 4u << 20;

 private:
  struct Variant {
    std::vector<std::pair<uint32_t, std::string>> pinned;  // literals written into the SQL
    std::vector<LiteralParameters::Slot> slots;
    Translation tr;
    size_t bytes = 0;
  };
  struct Entry {
    std::vector<Variant> variants;  // oldest first
    std::list<std::string>::iterator pos;
    size_t bytes = 0;
  };
  void follow(const TranslationContext& ctx);
  void dropOldest();
  bool bind(const Variant& v, const Tokens& t, size_t b, TranslationContext& ctx,
            std::vector<BoundValue>& values) const;

  size_t capacity_;
  uint64_t epoch_ = 0;
  size_t bytes_ = 0;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace dbs
