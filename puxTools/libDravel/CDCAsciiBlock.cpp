/*
 * Collects one configuration block line by line: set() stores the product or a keyword value and
 * raises the matching flag, and the block counts as complete once both flags are up.
 */
#include "CDCAsciiBlock.h"

namespace {

const char* const PRODUCT_BASE = "Product to download:";
const char* const KEYWORD_BASE = "FITS key defining data set:";
// Every category of the instrument: no keyword line is needed.
const char* const ALL_PRODUCTS = "ALL";

}  // namespace

CDCAsciiBlock::CDCAsciiBlock() : _boolLst{false, false} {}

CDCAsciiBlock::CDCAsciiBlock(const CDCAsciiBlock& rAB)
    : _product(rAB.product()),
      _map(rAB.fitsKwMapCopy()),
      _boolLst{rAB.boolLst()[0], rAB.boolLst()[1]} {}

CDCAsciiBlock::~CDCAsciiBlock() {}

t_zel_bool CDCAsciiBlock::set(const t_matched& rbase, const t_matched& rattrib,
                              const t_matched& rvalue) {
  if (rbase == PRODUCT_BASE) {
    _product = rattrib;
    _boolLst[0] = true;
    // ALL raises the second flag too, so this single line completes the block even with an empty
    // map.
    if (rattrib == ALL_PRODUCTS) _boolLst[1] = true;
  }
  if (rbase == KEYWORD_BASE) {
    // A keyword that comes twice keeps its last value.
    _map[rattrib] = rvalue;
    _boolLst[1] = true;
  }
  return isCompleted();
}

t_expression CDCAsciiBlock::product() const { return _product; }

// Gives out the live map: changing it through the reference leaves the flags as they are.
t_fitskw_value_map& CDCAsciiBlock::fitsKwMap() { return _map; }

t_fitskw_value_map CDCAsciiBlock::fitsKwMapCopy() const { return _map; }

const t_zel_bool* CDCAsciiBlock::boolLst() const { return _boolLst; }

t_zel_bool CDCAsciiBlock::isCompleted() const { return _boolLst[0] && _boolLst[1]; }
