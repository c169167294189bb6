// Finds the reduced files of a programme's frames on FTP servers: the night
// directories of the window are listed at every location (host:/directory) and the
// names that refer to a frame of the set are added to it as "PROD" products.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "RawDataProduct.h"

class ReducedDataService {
 public:
  static constexpr const char* REDUCED_CATEGORY = "PROD";

  // The three name patterns, tried in this order on the whole remote path.
  static const std::vector<std::string>& patternTexts();
  // True when a pattern matches the whole path: the reduced file's product id and the
  // id of the frame it refers to.
  static bool matchReduced(const std::string& path, std::string& productId, std::string& frameId);

  void findReducedFiles(std::string progId, double start, double end,
                        std::set<RawDataProduct>& products, std::vector<std::string> locations);
};
