// Use case 3 of the data client: the raw frames named in a list file, requested
// through use case 2's request path for delivery into a directory the operator
// names. The output path stands where a night's date stands, so the request row's
// destination and the status line carry it unchanged.
#pragma once

#include "CDCBusinessLogicUC2.h"

class CDCBusinessLogicUC3 : public CDCBusinessLogicUC2 {
 public:
  CDCBusinessLogicUC3(CDCConfFileInputter* pconfFileInputter, t_expression server,
                      t_expression user, t_expression pw);
  ~CDCBusinessLogicUC3() override;

  // 0, -3 (list file unreadable), -9 (no descriptor list), -10 (no such directory).
  t_return_code downloadRawByName(const t_expression& rfileListNameStr,
                                  const t_expression& rcompleteOutpathStr);

 protected:
  void setUp() override;

 private:
  t_expression getRawTargetDirectory(const t_expression& rfileListNameStr) const override;
};
