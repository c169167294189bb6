// Shifts an observation template that spans the end of a night into the night in
// which it ends: the previous night's unfinished last template joins this night's
// list, this night's unfinished last template leaves it. Lives for one updateHdrList.
#pragma once

#include "DravelTypes.h"

class CDCBusinessLogic;

class CDCBrokenTemplate {
 public:
  // Copies pbL's descriptor list (newest first) when pbL is not null.
  CDCBrokenTemplate(CDCBusinessLogic* pbL, t_zel_bool isAbrokenTemplate);
  CDCBrokenTemplate(const CDCBrokenTemplate&) = delete;
  CDCBrokenTemplate& operator=(const CDCBrokenTemplate&) = delete;
  virtual ~CDCBrokenTemplate();

  // True when rHdrLst was rebuilt; false when it holds the night's full list again
  // or the date does not read.
  t_zel_bool updateHdrList(const t_expression& rdateStr, t_header_descriptor_lst& rHdrLst);

 private:
  friend struct CDCBrokenTemplateTestAccess;

  void fetchLBT(t_header_descriptor_lst& rfullDescrLst, t_header_descriptor_lst& rLBTForToday);
  void fetchLBTForToday(t_header_descriptor_lst& rLBTForToday);
  void fetchLBTForPreviousDay(const t_expression& rdateStr,
                              t_header_descriptor_lst& rLBTForYesterday);

  CDCBusinessLogic* _pbL;
  t_header_descriptor_lst _todayFullDescLst;
  t_zel_bool _todayIsAbrokenTemplate;
};
