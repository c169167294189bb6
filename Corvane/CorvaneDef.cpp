/*
 * Cuts a path at its slashes and keeps the latest non-empty piece, so doubled slashes do no harm:
 * "a//b/" gives a, then b.
 */
#include "CorvaneDef.h"

namespace CorvaneDef {

std::string basename(const std::string& path) {
  std::string last;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string piece =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!piece.empty()) last = piece;
    if (slash == std::string::npos) return last;
    start = slash + 1;
  }
}

}  // namespace CorvaneDef
