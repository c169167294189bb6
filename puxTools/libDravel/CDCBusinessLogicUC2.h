// Use case 2 of the data client: the raw frames of one night, selected by mode from
// the night's header list file, either requested from the archive's request handler
// (rows in archive..rt_requests and rt_reqfiles) or fetched straight from the archive
// servers and decompressed. Use cases 3 and 4 derive from it and redirect the
// delivery through the virtual operations.
#pragma once

#include <functional>

#include "CDCBusinessLogic.h"
#include "DravelTypes.h"

class CDCBusinessLogicUC2 : public CDCBusinessLogic {
 public:
  // Raises CZelUtilsExEnvVarUndefined; ends the process with status 1 when the
  // delivery login cannot be read.
  CDCBusinessLogicUC2(CDCConfFileInputter* pconfFileInputter, t_expression server,
                      t_expression user, t_expression pw);
  ~CDCBusinessLogicUC2() override;

  // True when the night's header list file is missing.
  t_zel_bool assessContext(const t_expression& rdateStr);
  t_return_code downloadRawByDate(const t_expression& rdateStr, const t_dc_mode& rmode,
                                  const t_expression& rselectClauseStr);
  t_return_code byPassRequestHandler(const t_expression& rdateStr, const t_dc_mode& rmode,
                                     const t_expression& rselectClauseStr);

 protected:
  virtual void setUp();
  virtual t_expression createRequestFile(CDCBLFetchValueDescriptor& rdbDescr,
                                         CDCHeaderDescriptor& rhdrDescr, t_expression& rreqnumStr,
                                         t_zel_bool& risInKESTRes);
  virtual t_expression createRequestFetchExistingFile(t_expression& rfileName,
                                                      t_expression& rreqnumStr) const;

  t_return_code downloadRawByDate(const t_expression& rdateStr, const t_dc_mode& rmode,
                                  t_header_descriptor_lst& rhdrLst);
  void queryRequestHandler(const t_expression& rdateStr, const t_dc_mode& rmode,
                           t_header_descriptor_lst& rhdrLst);
  t_expression createRequestForNotExistingFile(t_expression& rfileNameStr,
                                               t_expression& rreqnumStr) const;
  void byPassRequestHandler(const t_expression& rdateStr, const t_dc_mode& rmode,
                            t_header_descriptor_lst& rhdrLst);
  t_return_code retrieveFromKEST(const t_expression& dsname, const t_expression& md_fname) const;
  void hdrToFitsExtension(t_expression& rFileName, t_expression& rfitsFileNameWithoutFileExtension,
                          t_expression& rfitsFileName) const;

  t_expression rawDir() const { return _rawDirStr; }
  t_expression archiveUser() const { return _archiveUser; }
  // Reports a failed statement: a line end and the text on stderr, the text in the log.
  void reportFailedStatement(const t_expression& rstatementStr) const;
  t_zel_bool connectDatabase();

 private:
  friend struct CDCBusinessLogicUC2TestAccess;

  virtual t_expression getRawTargetDirectory(const t_expression& rdateStr) const;

  t_return_code setUp(const t_expression& rdateStr, const t_dc_mode& rmode,
                      t_header_descriptor_lst& rhdrLst);
  // Selects the night's descriptors by mode and sets them up, then hands them to
  // deliver; -9 when the selection fails, the set-up's code when that fails.
  t_return_code deliverSelected(const t_expression& rdateStr, const t_dc_mode& rmode,
                                const t_expression& rselectClauseStr,
                                const std::function<void(t_header_descriptor_lst&)>& deliver);
  // 'Y' or 'N'; the end of the input counts as 'N'.
  t_zel_char askOperator(const t_expression& rmissLstFileName) const;
  void updateRequestFile(t_header_descriptor_lst& rhdrLst,
                         const t_expression& rrequestLstFileName) const;
  void updateRequestFile(const t_expression& rmissLstFileName,
                         const t_expression& rrequestLstFileName) const;
  t_expression createRequest(const t_expression& rdateStr, const t_expression& ruserIdStr,
                             const t_expression& rreqnumStr) const;
  // The request row's statement with the password shown as asterisks.
  t_expression maskedRequest(const t_expression& rrequestStr) const;
  void reportStatus(const t_zel_char* preqNumAr, const t_expression& rdateStr) const;
  // False when the key procedure fails or answers no row; rnumber holds the key.
  t_zel_bool fetchRequestNumber(t_zel_long& rnumber);
  void manageNotAvailableFile(t_expression fileName, t_expression& rreqnumStr);
  t_zel_bool isInKEST(t_expression& fileName);
  void decompress(const t_expression& rframeIdStr) const;

  t_expression _userPswd;
  t_expression _archiveUser;
  t_expression _phostNameStr;
  t_expression _userId;
  t_expression _rawDirStr;
};
