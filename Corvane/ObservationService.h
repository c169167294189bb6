// Finds the raw data products of a programme (science or calibration) or the
// calibrations of instruments in a window of MJDs, and then where each product of
// the set lies on a mounted archive disk.
#pragma once

#include <set>
#include <string>

#include "MagDiskFileDAO.h"
#include "RawDataProduct.h"
#include "RawDataProductDAO.h"
#include "ZelLog.h"

template <class CONN, class PRODUCT_DAO = RawDataProductDAO<CONN>,
          class DISK_FILE_DAO = MagDiskFileDAO<CONN>>
class ObservationService {
 public:
  static constexpr const char* OBSERVATION_TABLE = "observations..data_products";
  static constexpr const char* MDFILES_TABLE = "mdfiles";
  static constexpr const char* MDTABLE = "mds";

  explicit ObservationService(const std::string& alias)
      : dsConnection_(alias),
        dataFileDAO_(OBSERVATION_TABLE),
        magDiskFileDAO_(dsConnection_.getDbName() + ".." + MDFILES_TABLE,
                        dsConnection_.getDbName() + ".." + MDTABLE) {}

  int findScienceFiles(std::string progId, double start, double end,
                       std::set<RawDataProduct>& products) const {
    if (dsConnection_.acquire() != 0) {
      ZEL_LOG_ERROR("ObservationService::findScienceFiles.Could not acquire connection");
      return -1;
    }
    const int n = dataFileDAO_.findByCatgAndProgId(progId, PRODUCT_DAO::SCIENCE, start, end,
                                                   products, dsConnection_);
    const int result = located(n, products);
    dsConnection_.release();
    if (result > 0) {
      ZEL_LOG_DEBUG("Science files retrieval succeeded for %s", progId.c_str());
    } else if (result == 0) {
      ZEL_LOG_DEBUG("No Science files retrieved for %s", progId.c_str());
    } else {
      ZEL_LOG_ERROR("Science files retrieval failed for %s", progId.c_str());
    }
    return result;
  }

  int findCalibFiles(std::string progId, double start, double end,
                     std::set<RawDataProduct>& products) const {
    if (dsConnection_.acquire() != 0) {
      ZEL_LOG_ERROR("ObservationService::findCalibFiles.Could not acquire connection");
      return -1;
    }
    const int n = dataFileDAO_.findByCatgAndProgIdAndInst(
        progId, PRODUCT_DAO::NO_INST, PRODUCT_DAO::CALIB, start, end, products, dsConnection_);
    const int result = located(n, products);
    dsConnection_.release();
    return calibLogged(result, progId);
  }

  int findCalibFilesByInst(std::string instList, double start, double end,
                           std::set<RawDataProduct>& products) const {
    if (dsConnection_.acquire() != 0) {
      ZEL_LOG_ERROR("ObservationService::findCalibFilesByInst.Could not acquire connection");
      return -1;
    }
    const int n = dataFileDAO_.findByCatgAndInst(instList, PRODUCT_DAO::CALIB, start, end, products,
                                                 dsConnection_);
    const int result = located(n, products);
    dsConnection_.release();
    return calibLogged(result, instList);
  }

  // The number of products whose valid mounted copy was found; the others stay in the
  // set as they were.
  int findFileLocation(std::set<RawDataProduct>& products, CONN& conn) const {
    int found = 0;
    for (const RawDataProduct& product : products) {
      if (magDiskFileDAO_.findFileLocation(product.magDiskFile_, conn) == 0) {
        ZEL_LOG_DEBUG("Find file location successful for %s", product.dpId_.c_str());
        ++found;
      } else {
        ZEL_LOG_ERROR("Find file location failed for %s name %s size %d ", product.dpId_.c_str(),
                      product.magDiskFile_.fname_.c_str(), product.magDiskFile_.fsize_);
      }
    }
    return found;
  }

 private:
  // n when products were found and at least one copy located, 0 for none, else -1.
  int located(int n, std::set<RawDataProduct>& products) const {
    if (n == 0) return 0;
    if (n < 0) return -1;
    return findFileLocation(products, dsConnection_) > 0 ? n : -1;
  }

  static int calibLogged(int result, const std::string& what) {
    if (result > 0) {
      ZEL_LOG_DEBUG("Calibration files retrieval succeeded for %s", what.c_str());
    } else if (result == 0) {
      ZEL_LOG_DEBUG("No calibration files retrieved for %s", what.c_str());
    } else {
      ZEL_LOG_ERROR("Calibration files retrieval failed for %s", what.c_str());
    }
    return result;
  }

  // The finders are const; borrowing and giving back the pooled connection is not.
  mutable CONN dsConnection_;
  PRODUCT_DAO dataFileDAO_;
  DISK_FILE_DAO magDiskFileDAO_;
};
