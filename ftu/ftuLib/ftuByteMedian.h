// Selection and medians of 8-bit pixel values.
#pragma once

namespace ftu {

typedef unsigned char pixelvalue;

// kth_smallest_INT8: the k-th smallest (k from 0) of the n values of a, by Wirth's
// selection (N. Wirth, Algorithms + Data Structures = Programs, 1976); a is
// reordered. Needs n >= 1 and 0 <= k < n.
pixelvalue kth_smallest_INT8(pixelvalue a[], int n, int k);

// kth_smallest_double_INT8: the same over doubles.
double kth_smallest_double_INT8(double a[], int n, int k);

// median_pixelvalue_INT8: the median of n >= 1 values; for even n the lower of the
// two middle ones. a is reordered.
pixelvalue median_pixelvalue_INT8(pixelvalue a[], int n);

// opt_medN_INT8: the median of exactly N values by a fixed exchange network
// (J. L. Smith, Implementing median filters in XC4000E FPGAs, 1996); p is partially
// reordered.
pixelvalue opt_med3_INT8(pixelvalue p[]);
pixelvalue opt_med5_INT8(pixelvalue p[]);
pixelvalue opt_med7_INT8(pixelvalue p[]);
pixelvalue opt_med9_INT8(pixelvalue p[]);

}  // namespace ftu
