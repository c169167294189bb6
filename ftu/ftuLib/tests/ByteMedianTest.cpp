/*
 * Checks the byte median networks and the selection functions against results of the standard
 * library. The small networks see the orderings of chosen values, the nine-value one sees seeded
 * random input, and the selections are compared with sorted copies of arrays of several lengths.
 * In the loops the tested function gets a working copy, since it may reorder its array while the
 * reference still needs the values.
 */
#include "ftuByteMedian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

using ftu::pixelvalue;

pixelvalue referenceMedian(std::vector<pixelvalue> v) {
  // The lower median: an even count takes the smaller of the two middle values, so 4 values give k
  // = 1 and 5 give k = 2. The vector must not be empty, or k would wrap around.
  const size_t k = (v.size() & 1) ? v.size() / 2 : v.size() / 2 - 1;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

using Network = pixelvalue (*)(pixelvalue[]);

void checkEveryPermutation(Network net, int n) {
  // Values with repeats as well as distinct ones.
  for (const std::vector<pixelvalue>& base : {std::vector<pixelvalue>{10, 20, 30, 40, 50, 60, 70},
                                              std::vector<pixelvalue>{5, 5, 9, 200, 0, 9, 255}}) {
    std::vector<pixelvalue> v(base.begin(), base.begin() + n);
    // next_permutation reaches all orderings only when it starts from the sorted one.
    std::sort(v.begin(), v.end());
    do {
      auto work = v;
      ASSERT_EQ(referenceMedian(v), net(work.data())) << "n=" << n;
    } while (std::next_permutation(v.begin(), v.end()));
  }
}

TEST(ByteMedianTest, NetworksOverEveryPermutation) {
  checkEveryPermutation(ftu::opt_med3_INT8, 3);
  checkEveryPermutation(ftu::opt_med5_INT8, 5);
  checkEveryPermutation(ftu::opt_med7_INT8, 7);
}

TEST(ByteMedianTest, NineValueNetworkOnRandomInput) {
  std::mt19937 gen(9);
  for (int i = 0; i < 200000; ++i) {
    std::vector<pixelvalue> v(9);
    const int range = (i % 2) ? 256 : 4;  // few distinct values: many ties
    for (auto& x : v) x = static_cast<pixelvalue>(gen() % range);
    auto work = v;
    ASSERT_EQ(referenceMedian(v), ftu::opt_med9_INT8(work.data()));
  }
}

TEST(ByteMedianTest, SelectionAgainstSorting) {
  std::mt19937 gen(5);
  for (int n : {1, 2, 3, 4, 10, 101, 1000}) {
    std::vector<pixelvalue> v(static_cast<size_t>(n));
    std::vector<double> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      v[i] = static_cast<pixelvalue>(gen() % 50);
      d[i] = std::uniform_real_distribution<double>(-1e3, 1e3)(gen);
    }
    auto sorted = v;
    std::sort(sorted.begin(), sorted.end());
    auto dsorted = d;
    std::sort(dsorted.begin(), dsorted.end());
    // The step is at least 1, or short arrays would loop forever: n = 10 steps by 1, n = 101 by
    // 14.
    for (int k = 0; k < n; k += std::max(1, n / 7)) {
      auto work = v;
      EXPECT_EQ(sorted[k], ftu::kth_smallest_INT8(work.data(), n, k)) << n << " " << k;
      auto dwork = d;
      EXPECT_EQ(dsorted[k], ftu::kth_smallest_double_INT8(dwork.data(), n, k));
    }
    auto work = v;
    EXPECT_EQ(sorted[(n & 1) ? n / 2 : n / 2 - 1], ftu::median_pixelvalue_INT8(work.data(), n));
  }
  pixelvalue four[] = {1, 2, 3, 4};
  EXPECT_EQ(2, ftu::median_pixelvalue_INT8(four, 4));
  pixelvalue one[] = {5};
  EXPECT_EQ(5, ftu::median_pixelvalue_INT8(one, 1));
}

}  // namespace
