/*
 * Fills a product from a bare id, copied into dpId_ before the move hands it to magDiskFile_, or
 * from known values.
 */
#include "RawDataProduct.h"

#include <utility>

RawDataProduct::RawDataProduct(std::string dpId) : dpId_(dpId), magDiskFile_(std::move(dpId)) {}

RawDataProduct::RawDataProduct(std::string dpId, std::string dpCat, double mjdObs,
                               std::string diskName, std::string fileName)
    : dpId_(std::move(dpId)),
      dpCat_(std::move(dpCat)),
      mjdObs_(mjdObs),
      magDiskFile_(std::move(diskName), std::move(fileName)) {}
