// Constants the packer's parts share, and the base name of a path.
#pragma once

#include <string>

namespace CorvaneDef {

// Copy status of a copied product; status of the packer's media_files rows.
constexpr char FILE_RETRIEVED = 'R';
constexpr char NO_COMPRESSION_FLAG = 'N';
// Days: a time-window adjustment no larger than this counts as none.
constexpr double ONE_MS = 1.2e-8;
constexpr double MJD_OBS_ZERO = 0.0;
inline const std::string ADDITIONAL_FILES_CAT = "ADDITIONAL";

// The last non-empty "/"-component ("a/b/" gives "b", "/" gives "").
std::string basename(const std::string& path);

}  // namespace CorvaneDef
