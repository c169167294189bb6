/*
 * Finds medians in place, either by selection for any length or by fixed exchanges for 3, 5, 7 and
 * 9 values.
 */
#include "ftuByteMedian.h"

#include <utility>

namespace ftu {

namespace {

template <typename T>
T wirthSelect(T a[], int n, int k) {
  int l = 0;
  int m = n - 1;
  while (l < m) {
    // The pivot is a value from the range itself, so both scans stop without bounds checks.
    const T x = a[k];
    int i = l;
    int j = m;
    do {
      while (a[i] < x) ++i;
      while (x < a[j]) --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Keeps the side that holds index k. When k lies between j and i both bounds move, the range
    // closes and a[k] is final.
    if (j < k) l = i;
    if (k < i) m = j;
  }
  return a[k];
}

inline void sort2(pixelvalue p[], int x, int y) {
  if (p[x] > p[y]) std::swap(p[x], p[y]);
}

}  // namespace

pixelvalue kth_smallest_INT8(pixelvalue a[], int n, int k) { return wirthSelect(a, n, k); }

double kth_smallest_double_INT8(double a[], int n, int k) { return wirthSelect(a, n, k); }

pixelvalue median_pixelvalue_INT8(pixelvalue a[], int n) {
  // Five values give index 2, four give index 1.
  return kth_smallest_INT8(a, n, (n & 1) ? n / 2 : n / 2 - 1);
}

pixelvalue opt_med3_INT8(pixelvalue p[]) {
  sort2(p, 0, 1);
  sort2(p, 1, 2);
  sort2(p, 0, 1);
  return p[1];
}

pixelvalue opt_med5_INT8(pixelvalue p[]) {
  sort2(p, 0, 1);
  sort2(p, 3, 4);
  sort2(p, 0, 3);
  sort2(p, 1, 4);
  sort2(p, 1, 2);
  sort2(p, 2, 3);
  sort2(p, 1, 2);
  return p[2];
}

pixelvalue opt_med7_INT8(pixelvalue p[]) {
  sort2(p, 0, 5);
  sort2(p, 0, 3);
  sort2(p, 1, 6);
  sort2(p, 2, 4);
  sort2(p, 0, 1);
  sort2(p, 3, 5);
  sort2(p, 2, 6);
  sort2(p, 2, 3);
  sort2(p, 3, 6);
  sort2(p, 4, 5);
  sort2(p, 1, 4);
  sort2(p, 1, 3);
  sort2(p, 3, 4);
  return p[3];
}

pixelvalue opt_med9_INT8(pixelvalue p[]) {
  sort2(p, 1, 2);
  sort2(p, 4, 5);
  sort2(p, 7, 8);
  sort2(p, 0, 1);
  sort2(p, 3, 4);
  sort2(p, 6, 7);
  sort2(p, 1, 2);
  sort2(p, 4, 5);
  sort2(p, 7, 8);
  sort2(p, 0, 3);
  sort2(p, 5, 8);
  sort2(p, 4, 7);
  sort2(p, 3, 6);
  sort2(p, 1, 4);
  sort2(p, 2, 5);
  sort2(p, 4, 7);
  // The indices are reversed on purpose: the smaller value goes to p[4]. These last three
  // exchanges leave the median of p[2], p[4] and p[6] in p[4].
  sort2(p, 4, 2);
  sort2(p, 6, 4);
  sort2(p, 4, 2);
  return p[4];
}

}  // namespace ftu
