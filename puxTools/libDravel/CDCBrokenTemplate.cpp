/*
 * Rebuilds a night's descriptor list when a template runs past the end of a night. The constructor
 * keeps a copy of the night's list, because looking up the previous night goes through the same
 * CDCBusinessLogic and overwrites its list. updateHdrList then takes out the frames of this
 * night's unfinished template, puts in those of the previous night and sorts the result.
 */
#include "CDCBrokenTemplate.h"

#include <log4cplus/loggingmacros.h>

#include "CDCBusinessLogic.h"
#include "DravelLogger.h"
#include "DravelNightDate.h"
#include "TimeStamp.h"

CDCBrokenTemplate::CDCBrokenTemplate(CDCBusinessLogic* pbL, t_zel_bool isAbrokenTemplate)
    : _pbL(pbL), _todayIsAbrokenTemplate(isAbrokenTemplate) {
  if (_pbL != nullptr) _todayFullDescLst = _pbL->descLst();
}

CDCBrokenTemplate::~CDCBrokenTemplate() {}

void CDCBrokenTemplate::fetchLBT(t_header_descriptor_lst& rfullDescrLst,
                                 t_header_descriptor_lst& rLBTForToday) {
  if (rfullDescrLst.empty()) return;
  // The list must be newest first: the front frame tells whether the last template was finished.
  // With tpl_expno 2 and tpl_nexp 4 the frames sharing its tpl_start are collected; with 4 and 4
  // nothing is.
  const CDCHeaderDescriptor& newest = rfullDescrLst.front();
  if (newest.tpl_nexp() == newest.tpl_expno()) return;
  const t_expression tplStart = newest.tpl_start();
  for (const CDCHeaderDescriptor& d : rfullDescrLst) {
    if (d.tpl_start() == tplStart) rLBTForToday.push_back(d);
  }
}

void CDCBrokenTemplate::fetchLBTForToday(t_header_descriptor_lst& rLBTForToday) {
  fetchLBT(_todayFullDescLst, rLBTForToday);
}

void CDCBrokenTemplate::fetchLBTForPreviousDay(const t_expression& rdateStr,
                                               t_header_descriptor_lst& rLBTForYesterday) {
  const t_expression directory = _pbL->getHdrTargetDirectory(rdateStr);
  _pbL->fetchRelevantHeaderDescriptors(rdateStr, directory);
  t_header_descriptor_lst copy = _pbL->descLst();
  // The query asks for no order, so the newest-first order that fetchLBT needs is made here.
  copy.sort(alphaNumOnFileNameSort);
  fetchLBT(copy, rLBTForYesterday);
}

t_zel_bool CDCBrokenTemplate::updateHdrList(const t_expression& rdateStr,
                                            t_header_descriptor_lst& rHdrLst) {
  const TimeStamp date = dravelNightDate(rdateStr);
  if (date.status() != 0) {
    LOG4CPLUS_ERROR(dravelLogger(), "The date " << rdateStr << " is not relevant");
    return false;
  }
  const double mjd = date.mjd_;
  const TimeStamp previous(mjd - 1.0);
  t_header_descriptor_lst LBTForYesterdayDescLst;
  fetchLBTForPreviousDay(previous.getDate(), LBTForYesterdayDescLst);

  if (!_todayIsAbrokenTemplate) {
    if (LBTForYesterdayDescLst.empty()) {
      LOG4CPLUS_INFO(dravelLogger(),
                     "Templates for " << mjd - 1.0 << " and " << mjd << " are not broken");
      // The lookup left the previous night's descriptors in the logic; this puts the current
      // night's back.
      _pbL->descLst(_todayFullDescLst);
      return false;
    }
    LOG4CPLUS_INFO(dravelLogger(), "Last frame of Template for "
                                       << mjd - 1.0 << " shall be added to Template " << mjd);
  }

  t_header_descriptor_lst LBTForTodayDescLst;
  fetchLBTForToday(LBTForTodayDescLst);
  // rHdrLst may be the logic's own list, which by now holds the previous night, so it is filled
  // anew from the copy.
  rHdrLst = _todayFullDescLst;
  for (const CDCHeaderDescriptor& d : LBTForTodayDescLst) rHdrLst.remove(d);
  for (const CDCHeaderDescriptor& d : LBTForYesterdayDescLst) rHdrLst.push_front(d);
  rHdrLst.sort();
  return true;
}
