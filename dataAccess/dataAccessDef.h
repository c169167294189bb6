// Constants shared by the data access library.
#pragma once

namespace dataAccessDef {

// Modified Julian date of 1980-01-01 00:00:00, the origin of the ambient tables'
// start_date (negated seconds since then).
constexpr double MJD_1980 = 44239.0;

}  // namespace dataAccessDef
