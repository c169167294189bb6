// Helpers shared by the ambient row records: fixed-point encoding and the insert text.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "ZelCString.h"

namespace ArcAmbiField {
// Marks a field left out of the insert, so the column takes its default.
constexpr int32_t UNSET = -2147483647;

// value * scale, rounded to nearest, ties to even.
int32_t encode(double value, double scale);

// "(start_date, col...) VALUES (date, value...)" over the set fields.
ZelCString insertData(int32_t date, const std::vector<std::pair<const char*, int32_t>>& fields);
}  // namespace ArcAmbiField
