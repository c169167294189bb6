/*
 * Encodes ambient values as scaled integers and builds the column and value lists of an insert in
 * step, leaving UNSET fields out of both so that names and values stay paired.
 */
#include "ArcAmbiField.h"

#include <cmath>
#include <string>

namespace ArcAmbiField {

int32_t encode(double value, double scale) {
  return static_cast<int32_t>(std::lrint(value * scale));
}

ZelCString insertData(int32_t date, const std::vector<std::pair<const char*, int32_t>>& fields) {
  std::string columns = "(start_date";
  std::string values = ") VALUES (" + std::to_string(date);
  for (const auto& f : fields) {
    if (f.second == UNSET) continue;
    columns += ", ";
    columns += f.first;
    values += ", " + std::to_string(f.second);
  }
  return ZelCString(columns + values + ")");
}

}  // namespace ArcAmbiField
