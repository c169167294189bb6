/*
 * Checks a list file and an output directory, reads the list into header descriptors and hands
 * them to the base class's request path. Both checks come before the list is read, so a bad
 * argument ends the call with its own code before any request is made.
 */
#include "CDCBusinessLogicUC3.h"

#include <log4cplus/loggingmacros.h>

#include <iostream>
#include <memory>

#include "CDCCheck.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "DravelLogger.h"

namespace {
void reportError(const t_expression& rtext) {
  LOG4CPLUS_ERROR(dravelLogger(), rtext);
  std::cerr << "\n" << rtext << "\n";
}
}  // namespace

CDCBusinessLogicUC3::CDCBusinessLogicUC3(CDCConfFileInputter* pconfFileInputter,
                                         t_expression server, t_expression user, t_expression pw)
    : CDCBusinessLogicUC2(pconfFileInputter, std::move(server), std::move(user), std::move(pw)) {
  try {
    CDCBusinessLogicUC3::setUp();
  } catch (const CZelUtilsExEnvVarUndefined&) {
    throw CZelUtilsExEnvVarUndefined();
  }
}

CDCBusinessLogicUC3::~CDCBusinessLogicUC3() = default;

void CDCBusinessLogicUC3::setUp() {}

t_expression CDCBusinessLogicUC3::getRawTargetDirectory(
    const t_expression& rfileListNameStr) const {
  return rfileListNameStr;
}

t_return_code CDCBusinessLogicUC3::downloadRawByName(const t_expression& rfileListNameStr,
                                                     const t_expression& rcompleteOutpathStr) {
  CDCCheck check;
  if (!check.isAnExistingFile(rfileListNameStr)) {
    reportError("File " + rfileListNameStr + " cannot be open");
    return -3;
  }
  if (!check.isAnExistingDirectory(rcompleteOutpathStr)) {
    reportError("Directory " + rcompleteOutpathStr + " not valid");
    return -10;
  }
  // The selector hands over ownership of the list, so it is wrapped at once and freed on each
  // return. A null list gives -9, while an empty one still goes on to the request path.
  const std::unique_ptr<t_header_descriptor_lst> list(
      check.selectFileDescriptors(APP_DC_MODE_ALL, rfileListNameStr, t_expression()));
  if (list == nullptr) return -9;
  CDCBusinessLogicUC2::downloadRawByDate(rcompleteOutpathStr, APP_DC_MODE_ALL, *list);
  return 0;
}
