// htrans: the H-transform of an integer image, in place.
//
// Given: a, the nx x ny image, element (i, j) at i * ny + j.
// Returns: a holding the coefficients, the overall sum at (0, 0), higher orders
// towards the right and the bottom.
// Algorithm: the two-dimensional Haar-type transform of H-compress: each pass turns
// every 2 x 2 group into its sum and three differences (rounded and masked so that
// the inverse is exact), then shuffles the sums into the top-left quarter; odd last
// rows and columns are taken as groups of 2 or 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "press.h"

namespace {

// Moves the elements at even positions of a (n elements, step n2) in order to the
// front and those at odd positions behind them; tmp holds the odd ones meanwhile.
void shuffle(int* a, int n, int n2, int* tmp) {
  int* pt = tmp;
  int* p1 = a + n2;
  for (int i = 1; i < n; i += 2) {
    *pt++ = *p1;
    p1 += 2 * n2;
  }
  p1 = a + n2;
  int* p2 = a + 2 * n2;
  for (int i = 2; i < n; i += 2) {
    *p1 = *p2;
    p1 += n2;
    p2 += 2 * n2;
  }
  pt = tmp;
  for (int i = 1; i < n; i += 2) {
    *p1 = *pt++;
    p1 += n2;
  }
}

struct ROUNDING {
  int shift;
  int mask;
  int mask2;
  int prnd;
  int prnd2;
  int nrnd2;
};

int roundDiff(int h, const ROUNDING& r) { return (h >= 0 ? h + r.prnd : h) & r.mask; }
int roundSum(int h, const ROUNDING& r) { return (h >= 0 ? h + r.prnd2 : h + r.nrnd2) & r.mask2; }

int passes(int nmax) {
  int log2n = static_cast<int>(std::log(static_cast<double>(nmax)) / std::log(2.0) + 0.5);
  if (nmax > (1 << log2n)) ++log2n;
  return log2n;
}

void transformBlock(int* a, int ny, int nxtop, int nytop, const ROUNDING& r) {
  int oddx = nxtop % 2;
  int oddy = nytop % 2;
  // Multiplying instead of shifting left: the values may be negative.
  int up1 = 1 << (1 - r.shift);
  int up2 = 1 << (2 - r.shift);
  int i = 0;
  for (; i < nxtop - oddx; i += 2) {
    int s00 = i * ny;
    int s10 = s00 + ny;
    for (int j = 0; j < nytop - oddy; j += 2) {
      int h0 = (a[s10 + 1] + a[s10] + a[s00 + 1] + a[s00]) >> r.shift;
      int hx = (a[s10 + 1] + a[s10] - a[s00 + 1] - a[s00]) >> r.shift;
      int hy = (a[s10 + 1] - a[s10] + a[s00 + 1] - a[s00]) >> r.shift;
      int hc = (a[s10 + 1] - a[s10] - a[s00 + 1] + a[s00]) >> r.shift;
      a[s10 + 1] = hc;
      a[s10] = roundDiff(hx, r);
      a[s00 + 1] = roundDiff(hy, r);
      a[s00] = roundSum(h0, r);
      s00 += 2;
      s10 += 2;
    }
    if (oddy) {
      int h0 = (a[s10] + a[s00]) * up1;
      int hx = (a[s10] - a[s00]) * up1;
      a[s10] = roundDiff(hx, r);
      a[s00] = roundSum(h0, r);
    }
  }
  if (oddx) {
    int s00 = i * ny;
    for (int j = 0; j < nytop - oddy; j += 2) {
      int h0 = (a[s00 + 1] + a[s00]) * up1;
      int hy = (a[s00 + 1] - a[s00]) * up1;
      a[s00 + 1] = roundDiff(hy, r);
      a[s00] = roundSum(h0, r);
      s00 += 2;
    }
    if (oddy) a[s00] = roundSum(a[s00] * up2, r);
  }
}

}  // namespace

void htrans(int* a, int nx, int ny) {
  int nmax = nx > ny ? nx : ny;
  int log2n = passes(nmax);
  int* tmp = static_cast<int*>(malloc(((nmax + 1) / 2) * sizeof(int)));
  if (tmp == nullptr) {
    fprintf(stderr, "htrans: insufficient memory\n");
    exit(-1);
  }
  ROUNDING r{0, -2, -4, 1, 2, 1};
  int nxtop = nx;
  int nytop = ny;
  for (int k = 0; k < log2n; ++k) {
    transformBlock(a, ny, nxtop, nytop, r);
    for (int i = 0; i < nxtop; ++i) shuffle(a + ny * i, nytop, 1, tmp);
    for (int j = 0; j < nytop; ++j) shuffle(a + j, nxtop, ny, tmp);
    nxtop = (nxtop + 1) / 2;
    nytop = (nytop + 1) / 2;
    r.shift = 1;
    r.mask = r.mask2;
    r.prnd = r.prnd2;
    r.mask2 *= 2;
    r.prnd2 *= 2;
    r.nrnd2 = r.prnd2 - 1;
  }
  free(tmp);
}
