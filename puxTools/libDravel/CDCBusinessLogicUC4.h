// Use case 4 of the data client: the newest master calibrations of an instrument
// (MCAL_INSTRUMENT) within an observation window, every category or one product per
// configured block, each filed as an archive request through use case 2's request
// path for delivery into the output directory.
#pragma once

#include "CDCBusinessLogicUC2.h"
#include "CDCCalibPeriod.h"

class CDCBusinessLogicUC4 : public CDCBusinessLogicUC2 {
 public:
  // Raises CZelUtilsExEnvVarUndefined (MCAL_INSTRUMENT, or use case 2's set-up).
  CDCBusinessLogicUC4(CDCConfFileInputter* pconfFileInputter, t_expression server,
                      t_expression user, t_expression pw);
  ~CDCBusinessLogicUC4() override;

  // 0, -9 (no calibration table), -10 (no output directory), -11 (no connection).
  template <class CmdLine>
  t_return_code downloadRawByDate(CmdLine& rcmdLineDescriptor) {
    CDCCalibPeriod period = CDCCalibPeriod::from(rcmdLineDescriptor);
    return downloadRawByDate(period);
  }
  t_return_code downloadRawByDate(CDCCalibPeriod& rcmdLineDescriptor);

  t_zel_bool downloadEveryProducts(t_dc_ascii_block_lst& rblocksLst) const;
  // Bare in a statement only when it reads whole as a plain integer (base 0) or a
  // plain decimal number: no "inf", "nan", hexadecimal floats or blanks.
  t_zel_bool isaNumber(const t_expression& rvalueStr) const;
  t_return_code setTimeConstraint(CDCCalibPeriod& rcmdLineDescriptor,
                                  t_expression& rrequestStr) const;

 protected:
  void setUp() override;
  virtual t_expression createRequestFiles(CDCBLFetchValueDescriptor& rdbDescr,
                                          CDCHeaderDescriptor& rhdrDescr, t_expression& rreqnumStr);
  virtual t_expression createRequestFetchExistingFiles(CDCBLFetchValueDescriptor& rdbDescr,
                                                       CDCHeaderDescriptor& rhdrDescr,
                                                       t_expression& rreqnumStr) const;

  t_return_code generalDownLoad(CDCCalibPeriod& rcmdLineDescriptor);
  t_return_code selectiveDownload(CDCCalibPeriod& rcmdLineDescriptor,
                                  t_dc_ascii_block_lst& rblocksLst, t_expression& rtableNameStr);
  t_return_code downLoad(CDCBLFetchValueDescriptor& rdbDescr);

  t_return_code fetchTableName(t_expression& rtableNameStr);
  t_return_code fetchColumnNameAndTable(t_expression& rfitsKW, t_expression& rinstrumentTable,
                                        CDCBLFetchValueDescriptor& rdbDescr);
  t_return_code initFilesDescriptorQuery(const t_expression& rproductNameStr,
                                         t_expression& rtableNameStr,
                                         t_fitskw_tabledescr_map& rkwColNameMap,
                                         t_fitskw_value_map& rkwValueMap,
                                         CDCBLFetchValueDescriptor& rdbDescr);
  t_return_code createFilesDescriptorQuery(CDCCalibPeriod& rcmdLineDescriptor,
                                           const t_expression& rtableNameStr,
                                           const t_expression& rproductStr,
                                           t_fitskw_value_map& rkwValueMap,
                                           t_fitskw_tabledescr_map& kwColNameMap,
                                           t_expression& rrequestStr);
  t_return_code createFilesDescriptorQueryWithoutProducts(CDCCalibPeriod& rcmdLineDescriptor,
                                                          t_expression& rproCatgStr,
                                                          t_expression& rrequestStr) const;
  t_return_code fetchFilesDescriptor(t_expression& rrequestStr,
                                     CDCBLFetchValueDescriptor& rdbDescr);

 private:
  friend struct CDCBusinessLogicUC4TestAccess;

  t_expression getRawTargetDirectory(const t_expression& rfileListNameStr) const override;
  CDCBLFetchValueDescriptor run(const t_expression& rstatementStr);

  t_expression _instrumStr;
  t_expression _completeOutpathStr;
};
